// Not a test: scripts/screenshots-windows runs it under Wine on a virtual display. Opens every
// form as a user would and saves what the screen shows of it as a BMP in the given folder; then
// starts them again with two files left partly done, for the question, answered «Завершить».

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../window_cases.h"
#include "engine/job.h"
#include "faults.h"
#include "files.h"
#include "forms/win32/forms.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"
#include "holding_display.h"
#include "long_names.h"
#include "platform/thread.h"
#include "window_driver.h"

namespace {

std::wstring folder;

// Painted afresh by the window's own thread, which has done so once the call returns, and
// then puts it on the display as it goes back to wait for its messages: the message sent after
// the paint is answered from that wait.
void PaintNow(HWND window) {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    SendMessageW(window, WM_NULL, 0, 0);
}

void Save(HWND window, const std::wstring& name) {
    PaintNow(window);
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

// A real job on a folder of eight files and fifteen read-only ones with long names, alike but
// for their numbers at the end: the window while it runs, and its completion message.
void SaveJob(HWND main) {
    fixture::TempFolder folder;
    for (int index = 0; index < 8; ++index)
        fixture::WriteBytes(fixture::Join(folder.Path(), "part" + std::to_string(index) + ".bin"),
                            fixture::RandomBytes(256 * 1024, static_cast<std::uint32_t>(index)));
    MakeHeldFilesWithLongNames(folder.Path());
    std::atomic<bool> pictureTaken{false};
    HoldingDisplay display([&] { return pictureTaken.load(); }, HoldingDisplay::HoldAt::HalfBar);
    SetText(GetDlgItem(main, IDC_EDIT1), Utf16Of(folder.Path()));
    Open(main, IDC_BUTTON1, L"Пароль");
    Type(L"k");
    Press(VK_TAB);
    Type(L"k");
    Press(VK_RETURN);
    WaitUntil([&] { return display.Holding(); });
    // The worker has asked for the bar to be painted; the window's thread does so in turn.
    HWND bar = GetDlgItem(main, IDC_PROGRESSBAR1);
    WaitUntil([bar] {
        const auto position = SendMessageW(bar, PBM_GETPOS, 0, 0);
        const auto maximum = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
        return maximum > 0 && position * 2 >= maximum;
    });
    Save(main, L"Rix1-job");
    pictureTaken = true;
    HWND box = WaitForWindow(GetCurrentProcessId(), L"Состояние");
    if (box != nullptr) {
        Save(box, L"completion-message");
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }
    WaitUntil([] { return !platform::ThreadIsRunning(WorkerThread); });
}

// The question, and the message of a recovery that finished one file and kept the other.
void SaveLeftFiles() {
    HWND question = WaitForWindow(GetCurrentProcessId(), Utf16Of(AskedAboutLeftFilesTitle));
    if (question == nullptr) return;
    WaitForeground(question);
    Save(question, L"left-files-question");
    Click(GetDlgItem(question, IDYES));
    HWND password = WaitForWindow(GetCurrentProcessId(), L"Пароль");
    if (password == nullptr) return;
    WaitForeground(password);
    Type(Utf16Of(LeftFilesPassword));
    Press(VK_TAB);
    Type(Utf16Of(LeftFilesPassword));
    Press(VK_RETURN);
    HWND box = WaitForWindow(GetCurrentProcessId(), L"Состояние");
    if (box == nullptr) return;
    Save(box, L"left-files-message");
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    WaitUntil([] { return !platform::ThreadIsRunning(WorkerThread); });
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

    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    SetText(GetDlgItem(main, IDC_EDIT1), windows);
    HWND password = Open(main, IDC_BUTTON1, L"Пароль");
    Type(L"abc");
    HWND first = GetDlgItem(password, IDC_EDIT1);
    WaitUntil([first] { return TextOf(first) == L"abc"; });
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

    SaveJob(main);

    PostMessageW(main, WM_CLOSE, 0, 0);
    forms.join();

    // Started again, as the program is, with files left partly done.
    FakeRecovery recovery;
    std::thread again([&recovery] { RunFormsOnPath({}, recovery.Calls()); });
    main = WaitForWindow(process, L"Кодировщик");
    SaveLeftFiles();
    if (main != nullptr) PostMessageW(main, WM_CLOSE, 0, 0);
    again.join();
    return 0;
}
