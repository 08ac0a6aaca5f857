#pragma once

#include <functional>

// What a window does when the system ends the program or the session: a signal, a logout, a
// shutdown. As closing the window does, the stop is raised and the file at hand is finished.
// The dialogs the window has open are closed first: a question to the user would hold the end.
class SessionEndView {
  public:
    // Each as its close box closes it: Cancel for the password dialog, OK for a message.
    virtual void CloseDialogs() = 0;
    // As the main window's close box closes it, which ends a running job.
    virtual void CloseMainWindow() = 0;
    // Once the dialogs' own event loops have returned.
    virtual void PostCloseMainWindow() = 0;
    virtual void RunEventsUntil(const std::function<bool()>& finished) = 0;

  protected:
    ~SessionEndView() = default;
};

// Asked to end: the program closes as soon as it can, the file at hand finished first.
void CloseForTheEnd(SessionEndView& view);

// Told that it ends once this returns: a running job's file at hand is finished before. Without
// a job the program is left to the end like any other. A close already under way waits
// further down the stack; this waits for the worker all the same.
void EndNow(SessionEndView& view);
