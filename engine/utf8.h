#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One character of UTF-8 at the start of text, which is not empty: none for an invalid
// sequence (overlong, a surrogate, beyond U+10FFFF, cut short), which then spans one byte.
struct Utf8Character {
    std::optional<char32_t> character;
    std::size_t length = 1;
};
Utf8Character DecodeUtf8(std::string_view text);

// The character's UTF-8 bytes added to the text.
void AppendUtf8(std::string& text, char32_t character);

// C0, DEL and C1: characters no password box lets anyone type, and no name may show raw.
inline bool IsControlCharacter(char32_t character) {
    return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}
