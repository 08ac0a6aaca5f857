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
#include "forms/left_files_question.h"
#include "holding_display.h"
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
    // With recovery calls the question about files left partly done may come first and take the
    // keyboard: the main window is only waited for.
    explicit FormsThread(const RecoveryCalls& recovery = {});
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

// Holds a job in its middle (see HoldingDisplay) and, when it goes, waits for the worker to
// end, so that the worker never calls into it afterwards.
class WaitingHoldingDisplay final : public HoldingDisplay {
  public:
    using HoldingDisplay::HoldingDisplay;
    ~WaitingHoldingDisplay() override;

    bool WaitHolding() const;
};

extern const wchar_t* const FinishedText;
extern const wchar_t* const StateTitle;
extern const wchar_t* const ErrorTitle;
extern const wchar_t* const PasswordCaption;
