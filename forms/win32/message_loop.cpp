/*
 * Takes messages off the thread's queue until WM_QUIT or until a condition holds, offering each to
 * the active window's dialog handling first. RunEventsUntil may run inside another loop, so it
 * posts a WM_QUIT it meets again for the outer one.
 */
#include "forms/win32/message_loop.h"

namespace {

void Deliver(MSG& message) {
    HWND active = GetActiveWindow();
    // A message taken here has already been translated and dispatched.
    if (active != nullptr && IsDialogMessageW(active, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace

int RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) Deliver(message);
    return static_cast<int>(message.wParam);
}

bool RunEventsUntil(const std::function<bool()>& finished, DWORD pollMilliseconds) {
    while (!finished()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return false;
            }
            Deliver(message);
            if (finished()) return true;
        }
        // MWMO_INPUTAVAILABLE also wakes for input an earlier peek has seen but left in the queue.
        MsgWaitForMultipleObjectsEx(0, nullptr, pollMilliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return true;
}
