#pragma once

#include <windows.h>

// The application's own window, as the class library makes one: never seen itself (it has no
// size), it owns the main window and carries the program's task-bar entry, named after the
// application, while the main window keeps its own caption. Minimizing the main window
// minimizes this one, which hides every window it owns until the entry is clicked again.
class ApplicationWindow {
  public:
    ApplicationWindow();
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    HWND Handle() const { return handle; }
    // The window it passes activation and the entry's close command on to.
    void SetMainWindow(HWND main);
    void Show();
    void Minimize();

    // From its window procedure, also before CreateWindowEx has returned its handle.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    void ActivateMainWindow() const;

    HWND handle = nullptr;
    HWND mainWindow = nullptr;
};
