// Not a test: scripts/screenshots-windows runs it under Wine on a virtual display. Opens every
// form as a user would and saves what the screen shows of it as a BMP in the given folder.

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/job.h"
#include "forms/win32/forms.h"
#include "forms/win32/resource_ids.h"
#include "window_driver.h"

namespace {

std::wstring folder;

void Save(HWND window, const std::wstring& name) {
    // Let the window finish painting first.
    Sleep(300);
    RECT box{};
    GetWindowRect(window, &box);
    const int width = box.right - box.left, height = box.bottom - box.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP image = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, image);
    BitBlt(memory, 0, 0, width, height, screen, box.left, box.top, SRCCOPY);
    SelectObject(memory, previous);

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(rowBytes * static_cast<DWORD>(height));
    GetDIBits(memory, image, 0, static_cast<UINT>(height), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    DeleteObject(image);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    const std::wstring path = folder + L"\\" + name + L".bmp";
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (out == nullptr) return;
    fwrite(&file, sizeof file, 1, out);
    fwrite(&header, sizeof header, 1, out);
    fwrite(pixels.data(), 1, pixels.size(), out);
    fclose(out);
}

void Close(HWND window) {
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    WaitUntil([window] { return !IsWindowVisible(window); });
}

HWND Open(HWND main, int command, const wchar_t* caption) {
    PostMessageW(main, WM_COMMAND, command, 0);
    HWND dialog = WaitForWindow(GetCurrentProcessId(), caption);
    WaitForeground(dialog);
    return dialog;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vespra-win32-screenshots FOLDER\n");
        return 2;
    }
    folder = argv[1];
    std::thread forms(RunForms);
    const DWORD process = GetCurrentProcessId();
    HWND main = WaitForWindow(process, L"Кодировщик");
    if (main == nullptr) return 1;
    WaitForeground(main);
    Save(main, L"Rix1");

    JobWindow->SetProgressMaximum(100);
    JobWindow->SetProgressPosition(50);
    Save(main, L"Rix1-job");
    JobWindow->SetProgressPosition(0);

    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    SetText(GetDlgItem(main, IDC_EDIT1), windows);
    HWND password = Open(main, IDC_BUTTON1, L"Пароль");
    Type(L"abc");
    Save(password, L"Pasword");
    Close(password);

    const struct {
        int item;
        const wchar_t* caption;
        const wchar_t* name;
    } dialogs[] = {{IDM_VESPRA11HELP1, L"Help", L"Dhelp"},
                   {IDM_N3, L"About Program", L"Dabout"},
                   {IDM_N4, L"Author", L"Daut"}};
    for (const auto& dialog : dialogs) {
        HWND window = Open(main, dialog.item, dialog.caption);
        Save(window, dialog.name);
        Close(window);
    }

    SetText(GetDlgItem(main, IDC_EDIT1), L"Z:\\no such folder");
    HWND box = Open(main, IDC_BUTTON1, L"Ошибка");
    Save(box, L"message");
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    WaitUntil([box] { return !IsWindow(box); });

    PostMessageW(main, WM_CLOSE, 0, 0);
    forms.join();
    return 0;
}
