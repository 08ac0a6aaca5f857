#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// The forms' texts are UTF-8 (forms/texts.h); Windows' wide functions take UTF-16.
std::wstring Utf16Of(std::string_view utf8);
std::string Utf8Of(std::wstring_view utf16);

// A memo's lines end in "\r\n" on Windows.
std::wstring MemoTextOf(std::string_view utf8);

std::wstring WindowText(HWND window);
void SetWindowTextUtf8(HWND window, const char* utf8);
