/*
 * Reads the form's dialog template once more, after the dialog manager has made the controls from
 * it, and moves each control, then the form itself, to the template's numbers scaled by the
 * window's density. One cursor runs through the bytes and is advanced by the helpers it is passed
 * to, so the fields have to be read or skipped in exactly the template's order. A field missed or
 * read at the wrong size would shift all that follow.
 */
#include "forms/win32/form_layout.h"

#include <cstdint>
#include <cstring>

namespace {

template <typename Value>
Value Read(const BYTE*& cursor) {
    Value value;
    std::memcpy(&value, cursor, sizeof value);
    cursor += sizeof value;
    return value;
}

// A name or a number in a template: 0xFFFF and a number, or a NUL-terminated UTF-16 string.
void SkipNameOrNumber(const BYTE*& cursor) {
    // An absent menu or an empty caption is a lone zero word: the loop below then has nothing left
    // to skip.
    WORD unit = Read<WORD>(cursor);
    if (unit == 0xFFFF) {
        cursor += sizeof(WORD);
        return;
    }
    while (unit != 0) unit = Read<WORD>(cursor);
}

// Counted from the template's start: offset 30 moves on to 32, while 32 stays.
void AlignToDword(const BYTE*& cursor, const BYTE* start) {
    while ((cursor - start) % sizeof(DWORD) != 0) ++cursor;
}

// Width and height are scaled by themselves, not as edges, so that controls of equal size stay
// equal. At 144 dots per inch, left 11 and width 75 become 17 and 113, right edge 130; scaling the
// edge 86 would give 129 and a control one pixel narrower.
RECT ReadBox(const BYTE*& cursor, HWND form) {
    const int left = ScaledToScreen(form, Read<std::int16_t>(cursor));
    const int top = ScaledToScreen(form, Read<std::int16_t>(cursor));
    const int width = ScaledToScreen(form, Read<std::int16_t>(cursor));
    const int height = ScaledToScreen(form, Read<std::int16_t>(cursor));
    return {left, top, left + width, top + height};
}

// The window's own density where the system has one per monitor (Windows 10 from 1607),
// else the screen's.
UINT DpiOf(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up at run time, once, so that the program still starts where user32.dll does not
    // export it.
    static const auto dpiForWindow = reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (dpiForWindow != nullptr) return dpiForWindow(window);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

void PlaceForm(HWND form, const RECT& box) {
    // The box holds the client area's size. The frame, caption and menu bar are added around it,
    // which makes outer.left and outer.top negative or zero, so the window's size is the
    // difference of the edges.
    RECT outer{0, 0, box.right - box.left, box.bottom - box.top};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(form, GWL_STYLE)),
                       GetMenu(form) != nullptr,
                       static_cast<DWORD>(GetWindowLongPtrW(form, GWL_EXSTYLE)));
    SetWindowPos(form, nullptr, box.left, box.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

int ScaledToScreen(HWND window, int pixels) {
    // MulDiv rounds to the nearest pixel: 10 at 120 dots per inch is 12.5 and becomes 13.
    return MulDiv(pixels, static_cast<int>(DpiOf(window)), USER_DEFAULT_SCREEN_DPI);
}

// The layout of DLGTEMPLATEEX and DLGITEMTEMPLATEEX, which windows.h does not declare.
void PlaceInPixels(HWND form, int templateId) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5));
    const auto* start = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, resource)));
    // Past the version, signature, help id and extended style, 12 bytes in all.
    const BYTE* cursor = start + 2 * sizeof(WORD) + 2 * sizeof(DWORD);
    const auto style = Read<DWORD>(cursor);
    const auto itemCount = Read<WORD>(cursor);
    const RECT formBox = ReadBox(cursor, form);
    SkipNameOrNumber(cursor);  // menu
    SkipNameOrNumber(cursor);  // window class
    SkipNameOrNumber(cursor);  // caption
    if ((style & DS_SETFONT) != 0) {
        // Point size, weight, italic and character set; the typeface name follows. The block is
        // there only with DS_SETFONT, so skipping it unasked would lose the first item.
        cursor += 2 * sizeof(WORD) + 2 * sizeof(BYTE);
        SkipNameOrNumber(cursor);
    }
    for (WORD item = 0; item < itemCount; ++item) {
        AlignToDword(cursor, start);
        cursor += 3 * sizeof(DWORD);
        const RECT box = ReadBox(cursor, form);
        const auto id = Read<DWORD>(cursor);
        SkipNameOrNumber(cursor);  // window class
        SkipNameOrNumber(cursor);  // text
        // The size of the item's creation data. The right side is evaluated first, so the jump
        // starts behind the count itself.
        cursor += Read<WORD>(cursor);
        MoveWindow(GetDlgItem(form, static_cast<int>(id)), box.left, box.top, box.right - box.left,
                   box.bottom - box.top, FALSE);
    }
    PlaceForm(form, formBox);
}
