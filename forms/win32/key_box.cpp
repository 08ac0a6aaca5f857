/*
 * Subclasses a password box so that a typed character reaches it only if Windows1251ByteOf has a
 * byte for it, and a paste only if KeyOf accepts the clipboard's whole text.
 */
#include "forms/win32/key_box.h"

#include <windows.h>

#include <commctrl.h>

#include <string_view>

#include "engine/key_rule.h"
#include "forms/win32/win32_text.h"

namespace {

std::optional<std::string> KeyOfText(std::wstring_view text) {
    // The cast relies on wchar_t being 16 bits wide on Windows.
    return KeyOf(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

bool ClipboardHasKeyText(HWND box) {
    if (!OpenClipboard(box)) return false;
    bool fits = false;
    // The handle stays the clipboard's: it is unlocked but not freed, and its text is read before
    // the clipboard is closed.
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            fits = KeyOfText(text).has_value();
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return fits;
}

LRESULT CALLBACK KeyBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
    // Backspace and Ctrl+V arrive as WM_CHAR too, so their codes need a byte as well to get
    // through.
    if (message == WM_CHAR && !Windows1251ByteOf(static_cast<char16_t>(wParam))) return 0;
    if (message == WM_PASTE && !ClipboardHasKeyText(box)) return 0;
    return DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace

void AcceptOnlyKeyCharacters(HWND box) {
    SetWindowSubclass(box, KeyBoxProcedure, 0, 0);
}

std::string PasswordOf(HWND box) {
    return Utf8Of(WindowText(box));
}
