#include "platform/thread.h"

#include <windows.h>

namespace platform {

struct Thread {
    HANDLE handle = nullptr;
    ThreadProc proc = nullptr;
};

namespace {

DWORD WINAPI Run(LPVOID parameter) {
    return static_cast<Thread*>(parameter)->proc(nullptr);
}

}  // namespace

ThreadHandle CreateThread(ThreadProc proc) {
    auto* thread = new Thread{.proc = proc};
    thread->handle = ::CreateThread(nullptr, 0, Run, thread, 0, nullptr);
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

}  // namespace platform
