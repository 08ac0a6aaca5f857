#include "forms/win32/application_window.h"

#include "forms/win32/form.h"

namespace {

constexpr wchar_t ClassName[] = L"VespraApplication";

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<ApplicationWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(window, message, wParam, lParam);
}

ATOM RegisterApplicationClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, L"MAINICON");
    windowClass.lpszClassName = ClassName;
    return RegisterClassExW(&windowClass);
}

}  // namespace

ApplicationWindow::ApplicationWindow() {
    static const ATOM registered = RegisterApplicationClass();
    (void)registered;
    // At the centre of the screen, as the class library puts it: a window manager that places
    // the owned main window near its owner then leaves it where it asks to be.
    handle = CreateWindowExW(0, ClassName, ApplicationName().c_str(),
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                             GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                             0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

ApplicationWindow::~ApplicationWindow() {
    SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
    DestroyWindow(handle);
}

void ApplicationWindow::SetMainWindow(HWND main) {
    mainWindow = main;
}

void ApplicationWindow::Show() {
    ShowWindow(handle, SW_SHOWNOACTIVATE);
}

// Windows hides the windows a minimized window owns by itself; Wine needs to be told.
void ApplicationWindow::Minimize() {
    ShowOwnedPopups(handle, FALSE);
    ShowWindow(handle, SW_MINIMIZE);
}

// The main window, or the dialog it has open, takes the keys whenever the entry is activated.
void ApplicationWindow::ActivateMainWindow() const {
    if (mainWindow == nullptr || !IsWindowVisible(mainWindow)) return;
    HWND target = GetLastActivePopup(mainWindow);
    if (target == nullptr || !IsWindowVisible(target) || !IsWindowEnabled(target))
        target = mainWindow;
    SetActiveWindow(target);
}

LRESULT ApplicationWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) ActivateMainWindow();
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_RESTORE) {
                const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
                ShowOwnedPopups(window, TRUE);
                ActivateMainWindow();
                return result;
            }
            if ((wParam & 0xFFF0) != SC_CLOSE) break;
            [[fallthrough]];
        case WM_CLOSE:
            if (mainWindow != nullptr) PostMessageW(mainWindow, WM_CLOSE, 0, 0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
