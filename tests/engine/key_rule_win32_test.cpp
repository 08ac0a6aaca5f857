// The key rule against the system's own conversion, which the native window's password boxes
// use.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/key_rule.h"

namespace {

std::optional<char> SystemByteOf(char16_t unit) {
    const auto character = static_cast<wchar_t>(unit);
    char bytes[4];
    BOOL defaultUsed = FALSE;
    const int count = WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, &character, 1, bytes,
                                          sizeof bytes, nullptr, &defaultUsed);
    if (count != 1 || defaultUsed) return std::nullopt;
    return bytes[0];
}

TEST(KeyRule, AgreesWithWideCharToMultiByte) {
    std::string disagreements;
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const auto utf16 = static_cast<char16_t>(unit);
        if (Windows1251ByteOf(utf16) != SystemByteOf(utf16))
            disagreements += " U+" + std::to_string(static_cast<unsigned>(unit));
    }
    EXPECT_EQ(disagreements, "");
}

}  // namespace
