#pragma once

// Drives the native window from outside, as a user would: finds windows and controls, reads
// their texts, clicks buttons and types keys. Every wait has a time limit.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The window needs a display; without one every case says so and skips.
#define SKIP_WITHOUT_DISPLAY()                                                 \
    do {                                                                       \
        if (!HaveDisplay()) GTEST_SKIP() << "no display (DISPLAY is not set)"; \
    } while (false)
bool HaveDisplay();

// Polls until done() holds; false when the time limit has passed first.
bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds = 20000);

// A visible top-level window of the process with that caption, once it has come; nullptr,
// with a failure, when it does not come in time.
HWND WaitForWindow(DWORD process, const std::wstring& caption);
bool HasWindow(DWORD process, const std::wstring& caption);
// Waits until the window is the one that takes the keyboard's input, and keeps it.
bool WaitForeground(HWND window);

std::wstring TextOf(HWND window);
void SetText(HWND window, const std::wstring& text);
// Once its window has the keyboard; does not wait for what the click sets off (a modal dialog
// would hold the caller).
void Click(HWND button);
// The control that has the focus in the window's thread.
HWND FocusOf(HWND window);

// Typed as characters, whatever the keyboard layout, as an input method delivers them.
void Type(const std::wstring& text);
void Press(WORD virtualKey);
// A click of the left mouse button at a point of the window's client area.
void ClickAt(HWND window, POINT point);

// Clicks into the control until it has the focus: a click on a window that is still being
// mapped may be lost, so the user clicks again.
bool ClickInto(HWND control);

// Counts, while it lives, the releases of a key that the window's thread has taken from its
// input. Keys sent with SendInput wait in that thread's queue behind every message another
// thread sends it, as a worker's hand-off: a test that needs a key handled before the job goes on
// waits here for it. One at a time.
class KeyReleasesTaken {
  public:
    KeyReleasesTaken(HWND window, WORD virtualKey);
    ~KeyReleasesTaken();
    KeyReleasesTaken(const KeyReleasesTaken&) = delete;
    KeyReleasesTaken& operator=(const KeyReleasesTaken&) = delete;

    bool WaitFor(int count) const;

  private:
    HHOOK hook;
};

struct ShownBox {
    std::wstring text;
    std::wstring title;
    bool plain = false;                 // no icon and a single button
    std::vector<std::wstring> buttons;  // their captions, from left to right
    RECT frame{};
    // The widest word of the text in the box's font, and the width the box gives its text.
    int widestWord = 0;
    int textWidth = 0;
};
// Waits for a message box with that title, records it and presses its OK button.
ShownBox AcceptBox(DWORD process, const std::wstring& title);
// The same, pressing the button of that id; 0: Escape.
ShownBox AnswerBox(DWORD process, const std::wstring& title, int button);
