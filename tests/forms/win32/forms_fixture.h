#pragma once

// What the window tests share: the five forms as the program makes them, on a thread of their
// own that runs the program's message loop, new for each case; a display that holds a job in
// the middle; files.

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "window_driver.h"

struct ButtonState {
    std::wstring caption;
    bool enabled = false;
    bool operator==(const ButtonState&) const = default;
};
void PrintTo(const ButtonState& state, std::ostream* out);
ButtonState Idle();
ButtonState Preparing();

class FormsThread {
  public:
    FormsThread();
    ~FormsThread();

    HWND Main() const { return main; }
    // Whether the main window has closed and its thread has ended, within the time limit.
    bool WaitForEnd();

  private:
    std::thread thread;
    std::atomic<bool> ended{false};
    HWND main = nullptr;
};

class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    DWORD Process() const { return GetCurrentProcessId(); }
    HWND Main() const { return forms->Main(); }
    HWND Control(int id) const { return GetDlgItem(Main(), id); }
    ButtonState StateOfButton() const;
    bool WaitIdle() const;

    void SetPath(const std::string& path) const;
    // Clicks Button1 and waits for the password dialog to take the keys.
    HWND OpenPasswordDialog() const;
    // Into the open password dialog: both entries, then Enter.
    void TypePasswords(HWND dialog, const std::wstring& first, const std::wstring& second) const;
    // Clicks Button1, answers the password dialog and the completion message; waits for the
    // worker to end.
    ShownBox RunJob(const std::wstring& password) const;
    // Opens an information dialog from the menu and waits for it to take the keys.
    HWND OpenFromMenu(int item, const std::wstring& caption) const;

    std::unique_ptr<FormsThread> forms;
};

// Stands between the engine and the window while it lives: passes every operation on, and
// holds the worker just after its first step of the bar until releaseWhen holds, so that a
// test can act, as a user, while the first file is being transformed.
class HoldingDisplay final : public JobDisplay {
  public:
    explicit HoldingDisplay(std::function<bool()> releaseWhen);
    ~HoldingDisplay();

    bool WaitHolding() const;

    void EnableButton() override { window.EnableButton(); }
    void SetButtonCaption(const char* text) override { window.SetButtonCaption(text); }
    void SetProgressMinimum(int value) override { window.SetProgressMinimum(value); }
    void SetProgressMaximum(int value) override { window.SetProgressMaximum(value); }
    int ProgressMaximum() override { return window.ProgressMaximum(); }
    void StepProgress(int delta) override;
    void SetProgressPosition(int value) override { window.SetProgressPosition(value); }
    void ShowMessage(const char* text, const char* title) override;

    // Runs on the worker just before the completion message is handed to the window.
    std::function<void()> beforeMessage;

  private:
    JobDisplay& window;
    std::function<bool()> releaseWhen;
    std::atomic<bool> held{false};
    std::atomic<bool> holding{false};
};

extern const wchar_t* const FinishedText;
extern const wchar_t* const StateTitle;
extern const wchar_t* const ErrorTitle;
extern const wchar_t* const PasswordCaption;
