#include "window_driver.h"

#include <algorithm>
#include <atomic>
#include <vector>

bool HaveDisplay() {
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    // The condition is tested before the clock, so it is checked at least once even with a limit
    // of 0.
    while (!done()) {
        if (GetTickCount64() > end) return false;
        Sleep(5);
    }
    return true;
}

namespace {

struct Search {
    DWORD process;
    const std::wstring* caption;
    HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // TextOf waits for the window's reply, so other processes' windows are passed over first: a
    // hung one would hold up the search. TRUE goes on to the next window, FALSE below ends the
    // enumeration at the first match.
    if (process != search->process || !IsWindowVisible(window)) return TRUE;
    if (TextOf(window) != *search->caption) return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindShown(DWORD process, const std::wstring& caption) {
    Search search{process, &caption, nullptr};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

void SendKeys(std::vector<INPUT>& inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace

HWND WaitForWindow(DWORD process, const std::wstring& caption) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindShown(process, caption)) != nullptr; });
    if (found == nullptr) ADD_FAILURE() << "no window came with that caption";
    return found;
}

bool HasWindow(DWORD process, const std::wstring& caption) {
    return FindShown(process, caption) != nullptr;
}

// Wine hears of the window manager's focus changes a little later: a window counts as
// having the keyboard once it has kept it for a moment, so that no key or click goes astray.
bool WaitForeground(HWND window) {
    // With 5 ms sleeps between polls, 20 in a row take about 95 ms or more; one poll that finds
    // another window in front starts the count again.
    constexpr int SettledPolls = 20;
    int polls = 0;
    return WaitUntil([&] {
        polls = GetForegroundWindow() == window ? polls + 1 : 0;
        return polls >= SettledPolls;
    });
}

std::wstring TextOf(HWND window) {
    // WM_GETTEXT counts the terminator in the buffer size but not in its result: for "OK" the
    // length is 2, the buffer 3, and the 2 returned trims the string to its text.
    std::wstring text(static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

void SetText(HWND window, const std::wstring& text) {
    SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Click(HWND button) {
    // The foreground window is a top-level one, so the button's own handle would never match it.
    WaitForeground(GetAncestor(button, GA_ROOT));
    PostMessageW(button, BM_CLICK, 0, 0);
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    // The call needs the size set beforehand. It is used because GetFocus sees only the calling
    // thread's own input queue.
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

void Type(const std::wstring& text) {
    std::vector<INPUT> inputs;
    // Each UTF-16 unit gets its own press and release, so "ab" makes four events and a character
    // outside the basic plane two pairs.
    for (const wchar_t unit : text) {
        for (const DWORD flags :
             {DWORD{KEYEVENTF_UNICODE}, DWORD{KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = unit;
            input.ki.dwFlags = flags;
            inputs.push_back(input);
        }
    }
    SendKeys(inputs);
}

void Press(WORD virtualKey) {
    std::vector<INPUT> inputs(2);
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        inputs[index].type = INPUT_KEYBOARD;
        inputs[index].ki.wVk = virtualKey;
        inputs[index].ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
        inputs[index].ki.dwFlags = index == 0 ? 0 : KEYEVENTF_KEYUP;
    }
    SendKeys(inputs);
}

void ClickAt(HWND window, POINT point) {
    ClientToScreen(window, &point);
    // Absolute mouse coordinates run from 0 to 65535 across the primary screen, hence the last
    // pixel as divisor: at 1920 pixels, x = 1919 gives 65535 and x = 100 gives 3415.
    const int width = GetSystemMetrics(SM_CXSCREEN) - 1;
    const int height = GetSystemMetrics(SM_CYSCREEN) - 1;
    std::vector<INPUT> inputs(3);
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        input.mi.dx = point.x * 65535 / width;
        input.mi.dy = point.y * 65535 / height;
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool ClickInto(HWND control) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ClickAt(control, {5, 5});
        if (WaitUntil([control] { return FocusOf(control) == control; }, 2000)) return true;
    }
    return false;
}

namespace {

WORD watchedKey = 0;
std::atomic<int> watchedKeyReleases{0};

// Released with no control focused, a key comes to the active window as a system key.
LRESULT CALLBACK NoteKeyRelease(int code, WPARAM removal, LPARAM data) {
    const auto* message = reinterpret_cast<const MSG*>(data);
    if (code == HC_ACTION && removal == PM_REMOVE &&
        (message->message == WM_KEYUP || message->message == WM_SYSKEYUP) &&
        message->wParam == watchedKey)
        ++watchedKeyReleases;
    return CallNextHookEx(nullptr, code, removal, data);
}

}  // namespace

KeyReleasesTaken::KeyReleasesTaken(HWND window, WORD virtualKey) {
    watchedKey = virtualKey;
    watchedKeyReleases = 0;
    hook = SetWindowsHookExW(WH_GETMESSAGE, NoteKeyRelease, nullptr,
                             GetWindowThreadProcessId(window, nullptr));
    if (hook == nullptr) ADD_FAILURE() << "no hook on the window's thread";
}

KeyReleasesTaken::~KeyReleasesTaken() {
    if (hook != nullptr) UnhookWindowsHookEx(hook);
}

bool KeyReleasesTaken::WaitFor(int count) const {
    return WaitUntil([count] { return watchedKeyReleases >= count; });
}

namespace {

struct BoxParts {
    std::vector<std::pair<LONG, std::wstring>> buttons;  // by their left edge
    bool icon = false;
};

BOOL CALLBACK CountPart(HWND child, LPARAM data) {
    auto* parts = reinterpret_cast<BoxParts*>(data);
    if (!IsWindowVisible(child)) return TRUE;
    const std::wstring name = ClassOf(child);
    if (name == L"Button") {
        RECT frame{};
        GetWindowRect(child, &frame);
        parts->buttons.emplace_back(frame.left, TextOf(child));
    }
    // The box keeps its icon's place, empty when it shows none.
    if (name == L"Static" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        SendMessageW(child, STM_GETICON, 0, 0) != 0)
        parts->icon = true;
    return TRUE;
}

int WidestWord(HWND label) {
    const std::wstring text = TextOf(label);
    HDC context = GetDC(label);
    // The box lays its text out in its own font.
    const HGDIOBJ previous = SelectObject(
        context, reinterpret_cast<HGDIOBJ>(SendMessageW(GetParent(label), WM_GETFONT, 0, 0)));
    int widest = 0;
    // Steps from separator to separator. In "ab\r\ncd" the words are "ab", an empty one of width 0
    // between \r and \n, and "cd", after which begin passes the end and the loop stops.
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find_first_of(L" \r\n", begin);
        if (end == std::wstring::npos) end = text.size();
        SIZE size{};
        GetTextExtentPoint32W(context, text.c_str() + begin, static_cast<int>(end - begin), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
        begin = end + 1;
    }
    SelectObject(context, previous);
    ReleaseDC(label, context);
    return widest;
}

int WidthOf(HWND window) {
    RECT area{};
    GetClientRect(window, &area);
    return area.right - area.left;
}

}  // namespace

ShownBox AcceptBox(DWORD process, const std::wstring& title) {
    return AnswerBox(process, title, IDOK);
}

ShownBox AnswerBox(DWORD process, const std::wstring& title, int button) {
    ShownBox shown;
    HWND box = WaitForWindow(process, title);
    if (box == nullptr) return shown;
    shown.title = TextOf(box);
    // The box's text is its static control 0xFFFF.
    shown.text = TextOf(GetDlgItem(box, 0xFFFF));
    GetWindowRect(box, &shown.frame);
    shown.widestWord = WidestWord(GetDlgItem(box, 0xFFFF));
    shown.textWidth = WidthOf(GetDlgItem(box, 0xFFFF));
    BoxParts parts;
    EnumChildWindows(box, CountPart, reinterpret_cast<LPARAM>(&parts));
    // Child windows are enumerated in Z order, which need not be their order on the screen.
    std::sort(parts.buttons.begin(), parts.buttons.end());
    for (const auto& [left, caption] : parts.buttons) shown.buttons.push_back(caption);
    shown.plain = parts.buttons.size() == 1 && !parts.icon;
    if (button == 0) {
        WaitForeground(box);
        Press(VK_ESCAPE);
    } else {
        Click(GetDlgItem(box, button));
    }
    // A hidden box counts as gone, since the searches match visible windows only; a later wait for
    // the same title then cannot pick up this box again.
    WaitUntil([box] { return !IsWindow(box) || !IsWindowVisible(box); });
    return shown;
}
