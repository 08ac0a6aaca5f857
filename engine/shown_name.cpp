#include "engine/shown_name.h"

#include <cstdio>

#include "engine/utf8.h"

namespace {

// The length of the UTF-8 sequence of a character that can be shown at the start of text, or 0
// for a control character or an invalid sequence.
std::size_t ShowableLength(std::string_view text) {
    const Utf8Character decoded = DecodeUtf8(text);
    if (!decoded.character) return 0;
    return IsControlCharacter(*decoded.character) ? 0 : decoded.length;
}

std::string Escaped(unsigned char byte) {
    switch (byte) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            break;
    }
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    return octal;
}

bool ShowableAsItIs(std::string_view name) {
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = ShowableLength(name.substr(at));
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace

std::string ShownName(std::string_view name) {
    if (ShowableAsItIs(name)) return std::string(name);
    std::string shown;
    bool quoted = false;   // inside '...'
    bool escaped = false;  // inside $'...'
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = ShowableLength(name.substr(at));
        if (length == 0) {
            if (quoted) shown += '\'';
            if (!escaped) shown += "$'";
            quoted = false;
            escaped = true;
            shown += Escaped(static_cast<unsigned char>(name[at]));
            ++at;
            continue;
        }
        if (escaped) shown += '\'';
        escaped = false;
        if (name[at] == '\'') {
            if (quoted) shown += '\'';
            quoted = false;
            shown += "\\'";
        } else {
            if (!quoted) shown += '\'';
            quoted = true;
            shown.append(name.substr(at, length));
        }
        at += length;
    }
    if (quoted || escaped) shown += '\'';
    return shown;
}
