#pragma once

#include <optional>
#include <string>
#include <string_view>

// Each character of a password is one byte of the key, its Windows-1251 byte, so that a
// password gives the same key on every system. A character without such a byte is refused as
// it is typed: two different passwords must never give one key.

// The byte of one UTF-16 unit, or none (a surrogate never has one).
std::optional<char> Windows1251ByteOf(char16_t unit);

// The key of a typed text, or none when one of its characters has no byte.
std::optional<std::string> KeyOf(std::u16string_view text);
