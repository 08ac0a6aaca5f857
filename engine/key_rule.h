#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Each character of a password is one byte of the key, its Windows-1251 byte, so that a
// password gives the same key on every system. A character without such a byte is refused as
// it is typed: two different passwords must never give one key.

// The byte of one UTF-16 unit, or none (a surrogate never has one).
std::optional<char> Windows1251ByteOf(char16_t unit);

// The byte a character gives the key: its Windows-1251 byte, none for a control character,
// which no password box lets anyone type, so that a key read from a file can always be typed
// again to decode.
std::optional<char> KeyByteOf(char16_t unit);

// The key of a typed text, or none when one of its characters gives no byte.
std::optional<std::string> KeyOf(std::u16string_view text);

// The rule for a password given as UTF-8 (typed on a terminal, read from a file, or taken from a
// window's boxes): 1 to 8 characters, each giving one byte of the key.
inline constexpr std::size_t MaxKeyCharacters = 8;
struct KeyCheck {
    enum class Problem { None, WrongLength, CharacterRefused };
    Problem problem = Problem::None;
    std::string key;
    // The first character without a byte, as it was given (an invalid sequence as it is).
    std::string refused;
};
KeyCheck CheckKey(std::string_view utf8);
