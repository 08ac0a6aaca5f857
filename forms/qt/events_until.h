#pragma once

#include <functional>

// Handles the thread's events until finished() holds, looked at every few milliseconds, so
// that a worker's operations handed to this thread go on being carried out while it waits.
// Not a local QEventLoop: a quit the session manager asks for ends every running loop at once,
// and the worker must still be waited for.
void RunEventsUntil(const std::function<bool()>& finished);
