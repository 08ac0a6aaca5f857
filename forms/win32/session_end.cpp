/*
 * Carries out the steps of a session's end on the main window and its dialogs. MayEnd and Ends
 * hand this object to CloseForTheEnd and EndNow, which call back through the private overrides.
 * When the worker has not ended, the reason to wait is registered before the closing starts and
 * stays until the main window is destroyed.
 */
#include "forms/win32/session_end.h"

#include <initializer_list>
#include <utility>

#include "forms/texts.h"
#include "forms/win32/Dabout.h"
#include "forms/win32/Daut.h"
#include "forms/win32/Dhelp.h"
#include "forms/win32/Pasword.h"
#include "forms/win32/message_loop.h"
#include "forms/win32/win32_text.h"
#include "forms/worker_state.h"

namespace {

// The longest wait between two looks at the condition when no message arrives.
constexpr DWORD WorkerPollMilliseconds = 5;

bool IsModalForm(HWND window) {
    // The pointers are null once the message loop has ended.
    for (const Form* form :
         std::initializer_list<const Form*>{Password, DialHelp, DialAbt, DialAuth})
        if (form != nullptr && form->Handle() == window) return true;
    return false;
}

}  // namespace

SessionEnd::SessionEnd(HWND window, std::function<void()> close)
    : mainWindow(window), closeMainWindow(std::move(close)) {}

bool SessionEnd::MayEnd() {
    if (WorkerEnded()) return true;
    ShutdownBlockReasonCreate(mainWindow, Utf16Of(texts::FinishingFileReason).c_str());
    CloseForTheEnd(*this);
    return false;
}

void SessionEnd::Ends() {
    EndNow(*this);
}

void SessionEnd::MainWindowDestroyed() {
    ShutdownBlockReasonDestroy(mainWindow);
}

// A message box takes no close command without a Cancel button under Wine: it gets its OK.
// Posted, so that each modal loop returns before the main window closes.
void SessionEnd::CloseDialogs() {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM owner) -> BOOL {
            // The modal forms exist hidden for the whole run, so only visible windows count as
            // open. TRUE goes on to the next window.
            if (GetWindow(window, GW_OWNER) != reinterpret_cast<HWND>(owner) ||
                !IsWindowVisible(window))
                return TRUE;
            if (IsModalForm(window))
                PostMessageW(window, WM_CLOSE, 0, 0);
            else
                PostMessageW(window, WM_COMMAND, IDOK, 0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(mainWindow));
}

void SessionEnd::CloseMainWindow() {
    // Runs the close handler at once, whereas PostCloseMainWindow queues the command behind those
    // already posted to the dialogs.
    closeMainWindow();
}

void SessionEnd::PostCloseMainWindow() {
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
}

void SessionEnd::RunEventsUntil(const std::function<bool()>& finished) {
    ::RunEventsUntil(finished, WorkerPollMilliseconds);
}
