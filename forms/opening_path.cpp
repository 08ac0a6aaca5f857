/*
 * Finds the path among the arguments and shortens one too long for the box; FitWordToWidth does so
 * with a count of UTF-16 units in place of pixels.
 */
#include "forms/opening_path.h"

#include <string_view>

#include "forms/message_fit.h"

namespace {

// Four bytes of UTF-8 are two units of UTF-16, fewer are one.
int Utf16Units(std::string_view text) {
    int units = 0;
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        if ((value & 0xC0) != 0x80) ++units;
        if ((value & 0xF8) == 0xF0) ++units;
    }
    return units;
}

}  // namespace

std::string OpeningPath(const std::vector<std::string>& arguments) {
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        // The argument after "--" is taken even when it begins with '-'; a final "--" gives no
        // path.
        if (*argument == "--") return argument + 1 == arguments.end() ? std::string() : argument[1];
        if (!argument->empty() && argument->front() != '-') return *argument;
    }
    return {};
}

std::string PathBoxTextOf(const std::string& path, int boxUnits) {
    return FitWordToWidth(path, boxUnits, Utf16Units);
}
