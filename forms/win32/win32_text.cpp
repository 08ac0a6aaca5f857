/*
 * Converts between UTF-8 and UTF-16 and moves text in and out of windows. Each conversion calls
 * the system twice, first for the size and then to fill a string of that size. The length is
 * passed along, so no terminator is counted; for empty text both calls return 0 and the result is
 * empty.
 */
#include "forms/win32/win32_text.h"

std::wstring Utf16Of(std::string_view utf8) {
    const int size = static_cast<int>(utf8.size());
    std::wstring text(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), static_cast<int>(text.size()));
    return text;
}

std::string Utf8Of(std::wstring_view utf16) {
    const int size = static_cast<int>(utf16.size());
    std::string text(
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), static_cast<int>(text.size()),
                        nullptr, nullptr);
    return text;
}

std::wstring MemoTextOf(std::string_view utf8) {
    std::wstring text;
    for (const wchar_t character : Utf16Of(utf8)) {
        // "A\nB" becomes "A\r\nB". The text must come with bare "\n": a "\r\n" would get a second
        // "\r".
        if (character == L'\n') text += L'\r';
        text += character;
    }
    return text;
}

std::wstring WindowText(HWND window) {
    // One more for the terminator: "abc" needs 4, GetWindowTextW returns 3, and the resize drops
    // the rest.
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
    return text;
}

void SetWindowTextUtf8(HWND window, const char* utf8) {
    SetWindowTextW(window, Utf16Of(utf8).c_str());
}
