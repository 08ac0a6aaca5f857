#include "cli/password_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/console.h"
#include "engine/utf8.h"

namespace {

using Problem = PasswordFileLine::Problem;

PasswordFileLine Ended(std::string text) {
    // Only one CR goes, the one before the LF of a Windows line end.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return {Problem::None, std::move(text), {}};
}

// A zero byte is no UTF-8 text's but half of every Latin letter in UTF-16: a file saved so
// without its mark.
PasswordFileLine Utf8Ended(std::string text) {
    if (text.find('\0') != std::string::npos) return {Problem::Utf16WithoutMark, {}, {}};
    return Ended(std::move(text));
}

// The bytes after the mark, if any, up to the line end.
PasswordFileLine Utf8Line(std::string text, const std::function<int()>& nextByte) {
    if (text == "\xEF\xBB\xBF") text.clear();
    for (int byte = nextByte(); byte != EOF && byte != '\n'; byte = nextByte()) {
        if (text.size() == LongestPasswordLine) return {Problem::TooLong, {}, {}};
        text += static_cast<char>(byte);
    }
    return Utf8Ended(std::move(text));
}

// A unit of two bytes; none at the end of the file, and a single byte there is half of one.
struct Utf16Unit {
    std::optional<char16_t> unit;
    bool cut = false;
};

Utf16Unit NextUnit(const std::function<int()>& nextByte, bool bigEndian) {
    const int first = nextByte();
    if (first == EOF) return {};
    const int second = nextByte();
    if (second == EOF) return {std::nullopt, true};
    return {static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first)};
}

PasswordFileLine Utf16Line(const std::function<int()>& nextByte, bool bigEndian) {
    std::string text;
    for (std::size_t units = 0;; ++units) {
        if (units == LongestPasswordLine / 2) return {Problem::TooLong, {}, {}};
        const Utf16Unit next = NextUnit(nextByte, bigEndian);
        if (next.cut) return {Problem::OddUtf16, {}, {}};
        if (!next.unit || *next.unit == u'\n') break;
        char32_t character = *next.unit;
        if (character >= 0xD800 && character <= 0xDBFF) {
            const Utf16Unit low = NextUnit(nextByte, bigEndian);
            if (low.cut) return {Problem::OddUtf16, {}, {}};
            if (!low.unit || *low.unit < 0xDC00 || *low.unit > 0xDFFF) {
                return {Problem::NotUtf16, {}, {}};
            }
            character = 0x10000 + ((character - 0xD800) << 10) + (*low.unit - 0xDC00);
        } else if (character >= 0xDC00 && character <= 0xDFFF) {
            return {Problem::NotUtf16, {}, {}};
        }
        AppendUtf8(text, character);
    }
    return Ended(std::move(text));
}

}  // namespace

PasswordFileLine FirstLineOf(const std::function<int()>& nextByte) {
    // The first bytes tell a byte-order mark; they are the line's own otherwise.
    std::string start;
    for (int byte = 0; start.size() < 3;) {
        if (start.size() == 2 && start != "\xEF\xBB") break;
        byte = nextByte();
        if (byte == EOF || byte == '\n') return Utf8Ended(start);
        start += static_cast<char>(byte);
        if (start == "\xFF\xFE") return Utf16Line(nextByte, false);
        if (start == "\xFE\xFF") return Utf16Line(nextByte, true);
    }
    return Utf8Line(std::move(start), nextByte);
}

PasswordFileLine ReadPasswordFile(const std::string& path) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? console::BinaryStandardInput() : console::OpenToRead(path);
    if (file == nullptr && standardInput) return {Problem::NoStandardInput, {}, {}};
    if (file == nullptr) return {Problem::Unreadable, {}, std::strerror(errno)};
    errno = 0;
    PasswordFileLine line = FirstLineOf([file] { return std::fgetc(file); });
    if (std::ferror(file) != 0) line = {Problem::Unreadable, {}, std::strerror(errno)};
    if (!standardInput) std::fclose(file);
    return line;
}
