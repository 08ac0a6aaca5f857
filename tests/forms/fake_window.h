#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/job.h"
#include "forms/main_window_view.h"
#include "forms/window_job_display.h"

// A main window without widgets. It keeps what a real one would show, records its message
// boxes and paints, and carries out what other threads hand it only while its own thread
// handles events, as a window's event loop does; a hand-off nobody carries out within a time
// limit is counted and dropped, so a faulty wait fails a test instead of hanging it.
class FakeWindow final : public MainWindowView {
  public:
    FakeWindow();

    struct Box {
        std::string text;
        std::string title;
        ProgressState::Values progress;  // as painted when the box showed
    };

    std::string caption = CaptionStart;
    bool buttonEnabled = true;
    // As after a click on the button. A disabled button passes the focus on to the next tab
    // stop, the path box, as in both windows.
    Control focus = Control::Button1;
    std::vector<bool> windowEnabledChanges;
    std::string windowCaption = "Кодировщик";
    std::string path;

    // The password dialog's two boxes; onPasswordDialog acts while it shows, as the user.
    std::string passwordBox1;
    std::string passwordBox2;
    bool passwordDialogAccepted = true;
    std::function<void()> onPasswordDialog;
    int passwordDialogs = 0;

    std::vector<Box> boxes;
    std::function<void()> onMessage;
    // The questions asked, and the answer the user gives each (an index of its answers).
    struct Question {
        std::string text;
        std::string title;
        std::vector<std::string> answers;
    };
    std::vector<Question> questions;
    int answer = 2;
    // Called as the window's thread begins to wait in an event loop of its own.
    std::function<void()> onWait;
    std::vector<ProgressState::Values> painted;
    WindowJobDisplay* display = nullptr;  // painted when a worker asks for it

    int droppedHandOffs = 0;

    // From any thread, without waiting: the window's thread carries it out with its events, as
    // it would a click the user made.
    void Post(std::function<void()> event);

    // Handles what is pending once, as one turn of an event loop.
    void HandleEvents();

    std::string ButtonCaption() const override { return caption; }
    void SetButtonCaption(const char* text) override { caption = text; }
    bool ButtonEnabled() const override { return buttonEnabled; }
    void SetButtonEnabled(bool enabled) override;
    Control FocusedControl() const override { return focus; }
    void SetFocusedControl(Control control) override { focus = control; }
    void SetWindowEnabled(bool enabled) override { windowEnabledChanges.push_back(enabled); }
    void SetWindowCaption(const char* text) override { windowCaption = text; }
    std::string PathText() const override { return path; }
    void ClearPasswords() override;
    bool AskPasswords() override;
    std::string FirstPassword() const override { return passwordBox1; }
    std::string SecondPassword() const override { return passwordBox2; }
    void ShowMessage(const char* text, const char* title) override;
    int AskQuestion(const char* text, const char* title,
                    const std::array<const char*, 3>& answers) override;
    void ShowProgress(const ProgressState::Values& values) override { painted.push_back(values); }
    void CarryOut(const std::function<void()>& operation) override;
    void RequestProgressPaint() override;
    void RunEventsUntil(const std::function<bool()>& finished) override;

  private:
    struct HandOff {
        const std::function<void()>* operation;
        bool done = false;
    };

    std::thread::id windowThread;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<HandOff*> handOffs;
    std::deque<std::function<void()>> posted;
    bool paintRequested = false;
};
