#include "platform/thread.h"

#include <windows.h>

#include <algorithm>
#include <thread>

#include "platform/exclusive_file.h"

namespace platform {

struct Thread {
    HANDLE handle = nullptr;
    ThreadProc proc = nullptr;
};

namespace {

// Each level of the walk keeps its directory entry on this stack, just under 1 KiB, and a
// path of 32,767 UTF-16 units nests up to 16,383 folders: some 16 MiB, where a thread gets
// 2 MiB by default. Only address space is reserved; pages are committed as they are used.
constexpr SIZE_T WorkerStackReserve = 64 * 1024 * 1024;

DWORD WINAPI Run(LPVOID parameter) {
    const DWORD result = static_cast<Thread*>(parameter)->proc(nullptr);
    ReleaseThreadsWindow();
    return result;
}

}  // namespace

ThreadHandle CreateThread(ThreadProc proc) {
    auto* thread = new Thread{.proc = proc};
    thread->handle = ::CreateThread(nullptr, WorkerStackReserve, Run, thread,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread->handle == nullptr) {
        delete thread;
        return nullptr;
    }
    return thread;
}

bool ThreadIsRunning(ThreadHandle thread) {
    DWORD status = 0;
    return thread != nullptr && GetExitCodeThread(thread->handle, &status) &&
           status == STILL_ACTIVE;
}

void ReleaseThread(ThreadHandle thread) {
    if (thread == nullptr) return;
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

int ProcessorsToRunOn() {
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace platform
