#pragma once

#include <string>
#include <string_view>

// The window's key rule for a password typed or read as UTF-8: 1 to 8 characters, each one
// byte of the key.
struct PasswordCheck {
    enum class Problem { None, WrongLength, CharacterRefused };
    Problem problem = Problem::None;
    std::string key;
    // The first character without a byte, as it was given (an invalid sequence as it is).
    std::string refused;
};

PasswordCheck CheckPassword(std::string_view utf8);
