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
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return {Problem::None, std::move(text), {}};
}

// The bytes after the mark, if any, up to the line end.
PasswordFileLine Utf8Line(std::string text, const std::function<int()>& nextByte) {
    if (text == "\xEF\xBB\xBF") text.clear();
    for (int byte = nextByte(); byte != EOF && byte != '\n'; byte = nextByte()) {
        if (text.size() == LongestPasswordLine) return {Problem::TooLong, {}, {}};
        text += static_cast<char>(byte);
    }
    return Ended(std::move(text));
}

std::optional<char16_t> NextUnit(const std::function<int()>& nextByte, bool bigEndian) {
    const int first = nextByte();
    if (first == EOF) return std::nullopt;
    const int second = nextByte();
    if (second == EOF) return std::nullopt;
    return static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
}

PasswordFileLine Utf16Line(const std::function<int()>& nextByte, bool bigEndian) {
    std::string text;
    for (std::size_t units = 0;; ++units) {
        if (units == LongestPasswordLine / 2) return {Problem::TooLong, {}, {}};
        const std::optional<char16_t> unit = NextUnit(nextByte, bigEndian);
        if (!unit || *unit == u'\n') break;
        char32_t character = *unit;
        if (character >= 0xD800 && character <= 0xDBFF) {
            const std::optional<char16_t> low = NextUnit(nextByte, bigEndian);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return {Problem::NotUtf16, {}, {}};
            character = 0x10000 + ((character - 0xD800) << 10) + (*low - 0xDC00);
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
        if (byte == EOF || byte == '\n') return Ended(start);
        start += static_cast<char>(byte);
        if (start == "\xFF\xFE") return Utf16Line(nextByte, false);
        if (start == "\xFE\xFF") return Utf16Line(nextByte, true);
    }
    return Utf8Line(std::move(start), nextByte);
}

PasswordFileLine ReadPasswordFile(const std::string& path) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? console::BinaryStandardInput() : console::OpenToRead(path);
    if (file == nullptr) return {Problem::Unreadable, {}, std::strerror(errno)};
    errno = 0;
    PasswordFileLine line = FirstLineOf([file] { return std::fgetc(file); });
    if (std::ferror(file) != 0) line = {Problem::Unreadable, {}, std::strerror(errno)};
    if (!standardInput) std::fclose(file);
    return line;
}
