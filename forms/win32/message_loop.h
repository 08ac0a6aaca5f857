#pragma once

#include <windows.h>

#include <functional>

// Every message loop of the program: the main one, the modal forms' and the waits for a
// worker. Keys go to the dialog manager of the active form first (Tab, Enter, Escape).

// Until the main window has been destroyed; returns the exit code.
int RunMessageLoop();

// Until finished() holds, looked at after every message and at least every pollMilliseconds.
// False when the program is quitting; the quit is left for the main loop.
bool RunEventsUntil(const std::function<bool()>& finished, DWORD pollMilliseconds = INFINITE);
