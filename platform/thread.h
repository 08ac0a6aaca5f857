#pragma once

#include <cstdint>

namespace platform {

struct Thread;
using ThreadHandle = Thread*;
using ThreadProc = std::uint32_t (*)(void* parameter);

// Starts proc at once on a new thread with no parameter, and a stack that holds the deepest
// walk TargetPath allows whatever the system's default.
ThreadHandle CreateThread(ThreadProc proc);

// False once proc has returned, and for a null handle.
bool ThreadIsRunning(ThreadHandle thread);

// Waits for the thread to end and releases the handle; a null handle is ignored.
void ReleaseThread(ThreadHandle thread);

// How many processors this process may run on, as it was started (taskset, a container's
// share); at least 1.
int ProcessorsToRunOn();

}  // namespace platform
