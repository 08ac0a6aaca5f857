#include "forms/win32/Rix1.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <array>

#include "engine/job.h"
#include "forms/message_fit.h"
#include "forms/opening_path.h"
#include "forms/path_drop.h"
#include "forms/texts.h"
#include "forms/win32/Dabout.h"
#include "forms/win32/Daut.h"
#include "forms/win32/Dhelp.h"
#include "forms/win32/Pasword.h"
#include "forms/win32/message_loop.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/session_end.h"
#include "forms/win32/win32_text.h"

TForm1* Form1 = nullptr;

namespace {

constexpr UINT CarryOutMessage = WM_APP + 1;
constexpr UINT PaintProgressMessage = WM_APP + 2;
constexpr UINT LeftFilesMessage = WM_APP + 3;
constexpr UINT_PTR PaceTimer = 1;
constexpr DWORD WorkerPollMilliseconds = 5;

UINT FrameMilliseconds() {
    HDC screen = GetDC(nullptr);
    const int rate = GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(nullptr, screen);
    return rate > 1 ? static_cast<UINT>(1000 / rate) : 16;
}

void SetMenuText(HMENU menu, UINT id, bool byPosition, const char* text) {
    std::wstring wide = Utf16Of(text);
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STRING;
    item.dwTypeData = wide.data();
    SetMenuItemInfoW(menu, id, byPosition, &item);
}

// The path box selects its whole text whenever it gets the focus other than by a mouse click:
// when the window opens, by Tab, when the window is active again.
LRESULT CALLBACK PathBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR) {
    const LRESULT result = DefSubclassProc(box, message, wParam, lParam);
    if (message == WM_SETFOCUS && GetKeyState(VK_LBUTTON) >= 0) SendMessageW(box, EM_SETSEL, 0, -1);
    return result;
}

int PixelsOf(HDC context, std::string_view text) {
    const std::wstring wide = Utf16Of(text);
    SIZE size{};
    GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
    return static_cast<int>(size.cx);
}

// The system's box lays its text out at least 176 dialog units wide and breaks a word wider
// than its line anywhere, a long name mostly on a line of its own; a unit is a quarter of the
// font's average letter.
constexpr int BoxTextDialogUnits = 176;

int BoxTextPixels(HDC context) {
    const int letters = PixelsOf(context, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return MulDiv(BoxTextDialogUnits, (letters / 26 + 1) / 2, 4);
}

// Without that, a box grows as wide as its widest word, off the screen for a long name: the
// words are fitted, in the font the system gives message boxes, to the box and to the work
// area of the window's screen.
std::string FittedToWorkArea(HWND window, const char* text) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC context = GetDC(window);
    const HGDIOBJ previous = SelectObject(context, font);
    const int widest = std::min(WidestMessageLine(monitor.rcWork.right - monitor.rcWork.left),
                                BoxTextPixels(context));
    const std::string fitted = FitWordsToWidth(
        text, widest, [context](std::string_view word) { return PixelsOf(context, word); });
    SelectObject(context, previous);
    ReleaseDC(window, context);
    DeleteObject(font);
    return fitted;
}

// The system's box with Yes, No and Cancel, renamed as the question's answers once it is made
// and before it shows: Cancel is what Escape and the close box give, as the last answer does.
constexpr std::array<int, 3> AnswerButtons{IDYES, IDNO, IDCANCEL};
thread_local const std::array<const char*, 3>* answersToName = nullptr;

LRESULT CALLBACK NameAnswers(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && answersToName != nullptr) {
        HWND box = reinterpret_cast<HWND>(wParam);
        for (std::size_t index = 0; index < AnswerButtons.size(); ++index)
            SetWindowTextUtf8(GetDlgItem(box, AnswerButtons[index]), (*answersToName)[index]);
        answersToName = nullptr;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// Owned by the application's window, the main window has no task-bar entry of its own.
TForm1::TForm1(ApplicationWindow& applicationWindow) : application(applicationWindow) {
    Form1 = this;
    Create(IDD_RIX1, application.Handle());
    application.SetMainWindow(handle);
    sessionEnd = std::make_unique<SessionEnd>(handle, [this] { FormClose(); });
}

JobDisplay& TForm1::Display() {
    return display;
}

void TForm1::OpenOnPath(const std::string& path) {
    const std::wstring wide = Utf16Of(path);
    if (wide.empty()) return;
    if (wide.size() <= texts::PathBoxCharacters) {
        SetWindowTextW(Control(IDC_EDIT1), wide.c_str());
        return;
    }
    namingNothing = Utf16Of(PathBoxTextOf(path, texts::PathBoxCharacters));
    SetWindowTextW(Control(IDC_EDIT1), namingNothing.c_str());
}

void TForm1::Show() {
    application.Show();
    ShowWindow(handle, SW_SHOW);
    SetForegroundWindow(handle);
}

void TForm1::AskAboutLeftFiles(const RecoveryCalls& calls) {
    recovery = calls;
    PostMessageW(handle, LeftFilesMessage, 0, 0);
}

void TForm1::FormCreate() {
    ShowTexts();
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(Control(IDC_EDIT1), EM_LIMITTEXT, texts::PathBoxCharacters, 0);
    SetWindowSubclass(Control(IDC_EDIT1), PathBoxProcedure, 0, 0);
    DragAcceptFiles(handle, TRUE);
    frameMilliseconds = FrameMilliseconds();
    display.PaintProgress();
}

void TForm1::ShowTexts() {
    SetWindowCaption(texts::MainWindowCaption);
    SetWindowTextUtf8(Control(IDC_EDIT1), texts::PathBoxInitialText);
    SetWindowTextUtf8(Control(IDC_BUTTON1), texts::StartCaption);
    HMENU menu = GetMenu(handle);
    SetMenuText(menu, 0, true, texts::FileMenu);
    SetMenuText(menu, IDM_N5, false, texts::ExitItem);
    SetMenuText(menu, 1, true, texts::HelpMenu);
    SetMenuText(menu, IDM_VESPRA11HELP1, false, texts::HelpItem);
    SetMenuText(menu, IDM_N3, false, texts::AboutItem);
    SetMenuText(menu, IDM_N4, false, texts::AuthorItem);
}

INT_PTR TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            Command(LOWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            FormClose();
            return TRUE;
        case WM_DROPFILES:
            FormDrop(reinterpret_cast<HDROP>(wParam));
            return TRUE;
        case WM_QUERYENDSESSION:
            SetWindowLongPtrW(handle, DWLP_MSGRESULT, sessionEnd->MayEnd() ? TRUE : FALSE);
            return TRUE;
        case WM_ENDSESSION:
            if (wParam != FALSE) sessionEnd->Ends();
            SetWindowLongPtrW(handle, DWLP_MSGRESULT, 0);
            return TRUE;
        case WM_DESTROY:
            sessionEnd->MainWindowDestroyed();
            PostQuitMessage(0);
            return TRUE;
        case CarryOutMessage:
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            return TRUE;
        case PaintProgressMessage:
            PaintRequested();
            return TRUE;
        case LeftFilesMessage:
            leftFiles.AskAtStartUp(recovery);
            return TRUE;
        case WM_TIMER:
            if (wParam == PaceTimer) PaceElapsed();
            return TRUE;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) != SC_MINIMIZE) return FALSE;
            application.Minimize();
            return TRUE;
        default:
            return FALSE;
    }
}

// Enter in the path box gives IDOK and Escape IDCANCEL: the window has neither button.
void TForm1::Command(int id) {
    switch (id) {
        case IDC_BUTTON1:
            control.Button1Click();
            break;
        case IDM_N5:
            SendMessageW(handle, WM_CLOSE, 0, 0);
            break;
        case IDM_VESPRA11HELP1:
            DialHelp->ShowModal();
            break;
        case IDM_N3:
            DialAbt->ShowModal();
            break;
        case IDM_N4:
            DialAuth->ShowModal();
            break;
        default:
            break;
    }
}

void TForm1::FormClose() {
    if (control.FormClose()) DestroyWindow(handle);
}

void TForm1::FormDrop(HDROP drop) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (TakesDroppedPath(control, DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), length,
                         texts::PathBoxCharacters)) {
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, 0, path.data(), length + 1);
        SetWindowTextW(Control(IDC_EDIT1), path.c_str());
    }
    DragFinish(drop);
}

// A request that comes within a frame of the last paint is left to the pace timer.
void TForm1::PaintRequested() {
    if (pacing) return;
    display.PaintProgress();
    pacing = SetTimer(handle, PaceTimer, frameMilliseconds, nullptr) != 0;
}

void TForm1::PaceElapsed() {
    KillTimer(handle, PaceTimer);
    pacing = false;
    if (display.ProgressPaintPending()) PaintRequested();
}

std::string TForm1::ButtonCaption() const {
    return Utf8Of(WindowText(Control(IDC_BUTTON1)));
}

void TForm1::SetButtonCaption(const char* text) {
    SetWindowTextUtf8(Control(IDC_BUTTON1), text);
}

bool TForm1::ButtonEnabled() const {
    return IsWindowEnabled(Control(IDC_BUTTON1)) != FALSE;
}

void TForm1::SetButtonEnabled(bool enabled) {
    EnableWindow(Control(IDC_BUTTON1), enabled);
}

MainWindowView::Control TForm1::FocusedControl() const {
    const HWND focus = GetFocus();
    if (focus == Control(IDC_EDIT1)) return MainWindowView::Control::Edit1;
    if (focus == Control(IDC_BUTTON1)) return MainWindowView::Control::Button1;
    return MainWindowView::Control::None;
}

// As a dialog moves the focus, so that a button gets its default look and a box selects.
// Without a control the progress bar has the focus, which does nothing with keys: with no
// focus at all, the window would take Space for its system menu, and the button, enabled
// again before a stopped job's message, would take it for a click.
void TForm1::SetFocusedControl(MainWindowView::Control control) {
    const int id = control == MainWindowView::Control::Edit1     ? IDC_EDIT1
                   : control == MainWindowView::Control::Button1 ? IDC_BUTTON1
                                                                 : IDC_PROGRESSBAR1;
    SendMessageW(handle, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(id)), TRUE);
}

void TForm1::SetWindowEnabled(bool enabled) {
    EnableWindow(handle, enabled);
}

void TForm1::SetWindowCaption(const char* text) {
    SetWindowTextUtf8(handle, text);
}

// The back end takes paths in UTF-8, as on every system.
std::string TForm1::PathText() const {
    const std::wstring text = WindowText(Control(IDC_EDIT1));
    if (!namingNothing.empty() && text == namingNothing) return {};
    return Utf8Of(text);
}

void TForm1::ClearPasswords() {
    Password->Clear();
}

bool TForm1::AskPasswords() {
    return Password->ShowModal();
}

std::string TForm1::FirstPassword() const {
    return Password->FirstPassword();
}

std::string TForm1::SecondPassword() const {
    return Password->SecondPassword();
}

void TForm1::ShowMessage(const char* text, const char* title) {
    MessageBoxW(handle, Utf16Of(FittedToWorkArea(handle, text)).c_str(), Utf16Of(title).c_str(),
                MB_OK);
}

int TForm1::AskQuestion(const char* text, const char* title,
                        const std::array<const char*, 3>& answers) {
    answersToName = &answers;
    HHOOK hook = SetWindowsHookExW(WH_CBT, NameAnswers, nullptr, GetCurrentThreadId());
    const int pressed = MessageBoxW(handle, Utf16Of(FittedToWorkArea(handle, text)).c_str(),
                                    Utf16Of(title).c_str(), MB_YESNOCANCEL | MB_DEFBUTTON1);
    UnhookWindowsHookEx(hook);
    answersToName = nullptr;
    const auto answer = std::find(AnswerButtons.begin(), AnswerButtons.end(), pressed);
    return answer == AnswerButtons.end() ? int(AnswerButtons.size()) - 1
                                         : int(answer - AnswerButtons.begin());
}

void TForm1::ShowProgress(const ProgressState::Values& values) {
    HWND bar = Control(IDC_PROGRESSBAR1);
    SendMessageW(bar, PBM_SETRANGE32, values.minimum, values.maximum);
    SendMessageW(bar, PBM_SETPOS, values.position, 0);
}

// A blocking hand-off: SendMessage returns once the window's thread has carried it out.
void TForm1::CarryOut(const std::function<void()>& operation) {
    if (GetCurrentThreadId() == thread) {
        operation();
        return;
    }
    SendMessageW(handle, CarryOutMessage, 0, reinterpret_cast<LPARAM>(&operation));
}

void TForm1::RequestProgressPaint() {
    PostMessageW(handle, PaintProgressMessage, 0, 0);
}

void TForm1::RunEventsUntil(const std::function<bool()>& finished) {
    ::RunEventsUntil(finished, WorkerPollMilliseconds);
}
