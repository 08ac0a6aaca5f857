#pragma once

#include <array>
#include <functional>
#include <string>

#include "forms/progress_state.h"

// What the start control and the job display need of a main window: its controls, its
// password dialog and its thread. Texts are UTF-8. Everything except CarryOut and
// RequestProgressPaint is called on the window's thread only.
class MainWindowView {
  public:
    // The controls that can hold the keyboard focus; None: the window keeps the keys and does
    // nothing with them.
    enum class Control { None, Edit1, Button1 };

    virtual std::string ButtonCaption() const = 0;
    virtual void SetButtonCaption(const char* text) = 0;
    virtual bool ButtonEnabled() const = 0;
    virtual void SetButtonEnabled(bool enabled) = 0;
    // The control that has the focus in the window, also while a dialog of it is open.
    virtual Control FocusedControl() const = 0;
    virtual void SetFocusedControl(Control control) = 0;
    // The whole window, while it waits for a worker to end, and its caption, which then says why.
    virtual void SetWindowEnabled(bool enabled) = 0;
    virtual void SetWindowCaption(const char* text) = 0;

    // Edit1's text as the system's path bytes.
    virtual std::string PathText() const = 0;

    // The password dialog: both boxes emptied; shown modally, true when closed with OK; each
    // box's text as typed (UTF-8), which the job plan turns into the key.
    virtual void ClearPasswords() = 0;
    virtual bool AskPasswords() = 0;
    virtual std::string FirstPassword() const = 0;
    virtual std::string SecondPassword() const = 0;

    // A box owned by the window: text, title, one OK button, no icon; returns once dismissed.
    virtual void ShowMessage(const char* text, const char* title) = 0;
    // A box owned by the window as those are, with three buttons, the first the default: the
    // index of the one pressed. Closed otherwise (Escape, its close box), the last.
    virtual int AskQuestion(const char* text, const char* title,
                            const std::array<const char*, 3>& answers) = 0;

    virtual void ShowProgress(const ProgressState::Values& values) = 0;

    // From any thread: carries out the operation on the window's thread and returns once it
    // has been carried out (on the window's thread, at once). No spinning: the caller sleeps.
    virtual void CarryOut(const std::function<void()>& operation) = 0;
    // From any thread, without blocking: the window is to call PaintProgress on the job
    // display soon, at most at the display's pace.
    virtual void RequestProgressPaint() = 0;
    // Handles the window's events, the operations handed to it included, until finished()
    // holds; it is looked at every few milliseconds.
    virtual void RunEventsUntil(const std::function<bool()>& finished) = 0;

  protected:
    ~MainWindowView() = default;
};
