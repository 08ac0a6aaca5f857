/*
 * Turns UTF-8 text into key bytes one character at a time: decoded, mapped to Windows-1251,
 * appended. The first character that fails ends the work, and the length is judged only after all
 * are mapped, so a refused character is reported rather than a wrong length. On either problem the
 * key is left empty.
 */
#include "cli/password.h"

#include <cstdint>
#include <optional>

#include "forms/key_rule.h"

namespace {

inline constexpr std::size_t MaxPasswordLength = 8;

struct Decoded {
    std::optional<char32_t> character;  // none for an invalid sequence
    std::size_t length = 1;
};

// One character of UTF-8 at the start of text, which is not empty.
Decoded DecodeOne(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The empty result keeps length 1, so just the first byte of a bad sequence is reported as
    // refused.
    if (length == 0 || lead > 0xF4 || text.size() < length) return {};
    // Keeps the lead byte's own bits: D0 90 starts as 0x10 and becomes 0x10 << 6 | 0x10 = 0x410.
    char32_t character = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return {};
        character = (character << 6) | (next & 0x3F);
    }
    // The least character that needs each length; a longer spelling, such as C0 80 for zero, is
    // refused.
    constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (character < Smallest[length] || character > 0x10FFFF ||
        (character >= 0xD800 && character <= 0xDFFF)) {
        return {};
    }
    return {character, length};
}

std::optional<char> ByteOf(std::optional<char32_t> character) {
    // Tested before the cast, which would cut 0x10041 down to 0x41, the letter A.
    if (!character || *character > 0xFFFF) return std::nullopt;
    return Windows1251ByteOf(static_cast<char16_t>(*character));
}

}  // namespace

PasswordCheck CheckPassword(std::string_view utf8) {
    PasswordCheck check;
    std::size_t characters = 0;
    while (!utf8.empty()) {
        const Decoded decoded = DecodeOne(utf8);
        const std::optional<char> byte = ByteOf(decoded.character);
        if (!byte) {
            check.problem = PasswordCheck::Problem::CharacterRefused;
            check.refused = utf8.substr(0, decoded.length);
            check.key.clear();
            return check;
        }
        check.key.push_back(*byte);
        ++characters;
        utf8.remove_prefix(decoded.length);
    }
    if (characters == 0 || characters > MaxPasswordLength) {
        check.problem = PasswordCheck::Problem::WrongLength;
        check.key.clear();
    }
    return check;
}
