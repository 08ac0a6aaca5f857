#include "engine/shown_name.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace {

CharacterReader Read = DecodeUtf8;
NameQuoting Quoting = NameQuoting::WhereEscaped;

// One character of a name: its bytes, and the character shown, or none where it is escaped.
struct Piece {
    std::string_view bytes;
    std::optional<char32_t> shown;
};

bool TurnsText(char32_t character) {
    return (character >= 0x202A && character <= 0x202E) ||
           (character >= 0x2066 && character <= 0x2069) || character == 0x200E ||
           character == 0x200F || character == 0x061C;
}

bool Escaped(char32_t character) {
    return IsControlCharacter(character) || character == 0x2028 || character == 0x2029 ||
           TurnsText(character);
}

std::vector<Piece> Pieces(std::string_view name) {
    std::vector<Piece> pieces;
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Character read = Read(name.substr(at));
        const bool shown = read.character && !Escaped(*read.character);
        pieces.push_back(
            {name.substr(at, read.length), shown ? read.character : std::optional<char32_t>()});
        at += read.length;
    }
    return pieces;
}

bool IsOneOf(const Piece& piece, std::string_view characters) {
    return piece.bytes.size() == 1 && characters.find(piece.bytes[0]) != std::string_view::npos;
}

// What a shell reads as more than a letter anywhere in a word.
constexpr std::string_view ShellSpecial = "!\"$&()*;<=>[^`|?\\";

// "#" and "~" only begin something, "{" and "}" only alone.
bool SpecialWhere(const Piece& piece, std::size_t at, std::string_view name) {
    return (IsOneOf(piece, "#~") && at == 0) || (IsOneOf(piece, "{}") && name.size() == 1);
}

// A character of several bytes some of which a shell would read on their own, in a set where
// those bytes may follow the first.
bool HidesSpecial(const Piece& piece) {
    return piece.bytes.size() > 1 &&
           piece.bytes.substr(1).find_first_of("[\\^`|") != std::string_view::npos;
}

bool NeedsQuotes(const std::vector<Piece>& pieces, std::string_view name) {
    if (name.empty()) return Quoting == NameQuoting::ForShell;
    std::size_t at = 0;
    for (const Piece& piece : pieces) {
        if (!piece.shown) return true;
        if (Quoting == NameQuoting::ForShell &&
            (IsOneOf(piece, ShellSpecial) || IsOneOf(piece, " '") ||
             SpecialWhere(piece, at, name) || HidesSpecial(piece))) {
            return true;
        }
        at += piece.bytes.size();
    }
    return false;
}

// A name with a single quote reads shorter in double quotes, where nothing else in it means
// anything there.
bool FitsDoubleQuotes(const std::vector<Piece>& pieces, std::string_view name) {
    bool quote = false;
    std::size_t at = 0;
    for (const Piece& piece : pieces) {
        if (!piece.shown || IsOneOf(piece, ShellSpecial)) return false;
        if (IsOneOf(piece, "#~{}") && !SpecialWhere(piece, at, name)) return false;
        quote = quote || IsOneOf(piece, "'");
        at += piece.bytes.size();
    }
    return quote;
}

void AppendEscaped(std::string& text, std::string_view bytes) {
    constexpr std::string_view Named = "\a\b\t\n\v\f\r";
    if (bytes.size() == 1 && Named.find(bytes[0]) != std::string_view::npos) {
        text += '\\';
        text += "abtnvfr"[Named.find(bytes[0])];
        return;
    }
    for (const char byte : bytes) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(byte));
        text += octal;
    }
}

// In single quotes, a quote as '\'' and what is escaped in $'...'.
std::string SingleQuoted(const std::vector<Piece>& pieces) {
    std::string text = "'";
    bool escaping = false;
    for (const Piece& piece : pieces) {
        if (!piece.shown) {
            if (!escaping) text += "'$'";
            escaping = true;
            AppendEscaped(text, piece.bytes);
        } else if (IsOneOf(piece, "'")) {
            text += "'\\''";
            escaping = false;
        } else {
            if (escaping) text += "''";
            escaping = false;
            AppendUtf8(text, *piece.shown);
        }
    }
    return text + "'";
}

std::string Unquoted(const std::vector<Piece>& pieces) {
    std::string text;
    for (const Piece& piece : pieces) AppendUtf8(text, *piece.shown);
    return text;
}

}  // namespace

void ShowNamesAs(CharacterReader read, NameQuoting quoting) {
    Read = read;
    Quoting = quoting;
}

std::string ShownName(std::string_view name) {
    const std::vector<Piece> pieces = Pieces(name);
    if (!NeedsQuotes(pieces, name)) return Unquoted(pieces);
    if (FitsDoubleQuotes(pieces, name)) return '"' + Unquoted(pieces) + '"';
    return SingleQuoted(pieces);
}
