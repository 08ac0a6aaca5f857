#pragma once

#include <windows.h>

#include <functional>

#include "forms/session_end.h"

// A logout or shutdown during a job is a close (see SessionEndView): the session is asked to
// wait, with the reason shown, until the file at hand is finished and the program has ended.
class SessionEnd final : private SessionEndView {
  public:
    // The main window, and its close handler, which ends a running job.
    SessionEnd(HWND mainWindow, std::function<void()> closeMainWindow);

    // WM_QUERYENDSESSION: whether the session may end at once.
    bool MayEnd();
    // WM_ENDSESSION when it does end: the system ends the process once this returns, also
    // when it has stopped waiting for the answer above.
    void Ends();
    // WM_DESTROY of the main window: the reason the session was given to wait goes with it.
    void MainWindowDestroyed();

  private:
    void CloseDialogs() override;
    void CloseMainWindow() override;
    void PostCloseMainWindow() override;
    void RunEventsUntil(const std::function<bool()>& finished) override;

    HWND mainWindow;
    std::function<void()> closeMainWindow;
};
