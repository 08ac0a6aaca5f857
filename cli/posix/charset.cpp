#include "cli/posix/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mutex>

#include "cli/console.h"
#include "engine/shown_name.h"
#include "engine/utf8.h"

// The locale's wide characters are Unicode, as the character a name is read as must be.
#ifndef __STDC_ISO_10646__
#error "wchar_t must hold Unicode"
#endif

namespace console {

namespace {

// The terminal's character set, when it is neither UTF-8 nor plain ASCII: texts are converted
// to it, and what is typed from it.
iconv_t ToTerminal = reinterpret_cast<iconv_t>(-1);
iconv_t FromTerminalSet = reinterpret_cast<iconv_t>(-1);
bool RussianShown = true;
// The dry run lists its files from several threads; a conversion holds its state.
std::mutex ConversionGuard;

bool Converting() {
    return ToTerminal != reinterpret_cast<iconv_t>(-1);
}

// A character the other set lacks becomes "?".
std::string Converted(iconv_t conversion, std::string_view text) {
    std::lock_guard guard(ConversionGuard);
    std::string result;
    char buffer[256];
    auto* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(conversion, &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            result += '?';
            const std::size_t skip = conversion == ToTerminal ? DecodeUtf8({in, inLeft}).length : 1;
            in += skip;
            inLeft -= skip;
        }
    }
    return result;
}

// The set a locale names (ru_RU.KOI8-R), for a locale the system does not have.
std::string CodesetNamed(const char* locale) {
    const char* dot = locale != nullptr ? std::strchr(locale, '.') : nullptr;
    if (dot == nullptr) return "ANSI_X3.4-1968";
    std::string codeset(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    for (char& c : codeset) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return codeset == "UTF8" ? "UTF-8" : codeset;
}

const char* MessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

// A character of a name as ls reads it in the locale: shown where the locale has it and can print
// it, and where the character written back in the terminal's set is those very bytes, so that
// the name pasted back names that file and no other. Bytes left at the end that only begin a
// character are escaped all together, as ls does.
Utf8Character TerminalCharacter(std::string_view bytes) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
    if (length == static_cast<std::size_t>(-2)) return {.character = {}, .length = bytes.size()};
    if (length == static_cast<std::size_t>(-1) || length == 0) return {};
    std::string utf8;
    AppendUtf8(utf8, static_cast<char32_t>(wide));
    if (!std::iswprint(static_cast<wint_t>(wide)) || ForTerminal(utf8) != bytes.substr(0, length)) {
        return {.character = {}, .length = length};
    }
    return {static_cast<char32_t>(wide), length};
}

}  // namespace

std::string ForTerminal(std::string_view text) {
    return Converting() ? Converted(ToTerminal, text) : std::string(text);
}

std::string FromTerminal(const std::string& text) {
    return Converting() ? Converted(FromTerminalSet, text) : text;
}

void UseUserLocale() {
    ShowNamesAs(TerminalCharacter, NameQuoting::ForShell);
    const char* taken = std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    const std::string codeset = taken != nullptr ? nl_langinfo(CODESET) : [] {
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(name);
            if (value != nullptr && *value != '\0') return CodesetNamed(value);
        }
        return CodesetNamed(nullptr);
    }();
    if (codeset == "UTF-8") return;
    RussianShown = false;
    if (codeset == "ANSI_X3.4-1968") return;
    ToTerminal = iconv_open(codeset.c_str(), "UTF-8");
    FromTerminalSet = iconv_open("UTF-8", codeset.c_str());
    if (!Converting()) return;
    // The Russian texts are shown only where the set has every letter they use.
    const std::string letters =
        "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    RussianShown = Converted(ToTerminal, letters).find('?') == std::string::npos;
}

bool CanShowRussian() {
    return RussianShown;
}

// As gettext: LANGUAGE, a list of languages in order, counts unless the locale is C.
bool UserLocaleIsRussian() {
    const char* locale = MessagesLocale();
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0 ||
        std::strncmp(locale, "C.", 2) == 0) {
        return false;
    }
    const char* languages = std::getenv("LANGUAGE");
    if (languages == nullptr || *languages == '\0') return std::strncmp(locale, "ru", 2) == 0;
    for (std::string_view list = languages; !list.empty();) {
        const std::string_view language = list.substr(0, list.find(':'));
        if (language.starts_with("ru")) return true;
        if (language.starts_with("en")) return false;
        list.remove_prefix(std::min(list.size(), language.size() + 1));
    }
    return false;
}

}  // namespace console
