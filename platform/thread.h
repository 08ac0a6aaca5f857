#pragma once

#include <cstdint>

namespace platform {

struct Thread;
using ThreadHandle = Thread*;
using ThreadProc = std::uint32_t (*)(void* parameter);

// Starts proc at once on a new thread, with a stack deep enough for the deepest walk, and no
// parameter.
ThreadHandle CreateThread(ThreadProc proc);

// False once proc has returned, and for a null handle.
bool ThreadIsRunning(ThreadHandle thread);

// Waits for the thread to end and releases the handle; a null handle is ignored.
void ReleaseThread(ThreadHandle thread);

}  // namespace platform
