#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The password file's first line, read with a bound, so that a file without a line end
// (/dev/zero) is not read whole. UTF-8 with or without a byte-order mark, or UTF-16 with one,
// as Windows' editors and PowerShell write it. UTF-16 without a mark is told as such, rather than
// refused for the zero bytes of its letters, and one cut short is refused rather than taken
// without its last byte.
inline constexpr std::size_t LongestPasswordLine = 4096;

struct PasswordFileLine {
    enum class Problem {
        None,
        Unreadable,
        TooLong,
        NotUtf16,
        OddUtf16,
        Utf16WithoutMark,
        NoStandardInput
    };
    Problem problem = Problem::None;
    std::string text;    // UTF-8, without its line end
    std::string reason;  // the system's, when it cannot be read
};

// From bytes given one by one, EOF at the end; reads no further than the first line's end.
PasswordFileLine FirstLineOf(const std::function<int()>& nextByte);

// "-" is standard input.
PasswordFileLine ReadPasswordFile(const std::string& path);
