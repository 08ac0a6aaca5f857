#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "platform/exclusive_file.h"
#include "platform/path_limits.h"
#include "platform/posix/process_setup.h"

namespace platform {

struct Thread {
    pthread_t id{};
    ThreadProc proc = nullptr;
    std::atomic<bool> running{true};
};

namespace {

// The walk takes a frame of some 400 bytes per folder level, its entry record holding a whole
// name, and the path buffer allows a level per two characters. glibc gives a thread what
// `ulimit -s` says, which may be too little for the deepest walk. This is enough whatever the
// limit, with room for builds whose frames are larger.
constexpr std::size_t StackSize = platform::PathCapacity / 2 * 4096;

void* Run(void* parameter) {
    auto* thread = static_cast<Thread*>(parameter);
    thread->proc(nullptr);
    ReleaseThreadsWindow();
    thread->running.store(false, std::memory_order_release);
    return nullptr;
}

}  // namespace

ThreadHandle CreateThread(ThreadProc proc) {
    posix::PrepareProcess();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, StackSize);
    auto* thread = new Thread{.proc = proc};
    const int failed = pthread_create(&thread->id, &attributes, Run, thread);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

bool ThreadIsRunning(ThreadHandle thread) {
    return thread != nullptr && thread->running.load(std::memory_order_acquire);
}

void ReleaseThread(ThreadHandle thread) {
    if (thread == nullptr) return;
    pthread_join(thread->id, nullptr);
    delete thread;
}

int ProcessorsToRunOn() {
    cpu_set_t processors;
    if (sched_getaffinity(0, sizeof processors, &processors) != 0) return 1;
    return std::max(CPU_COUNT(&processors), 1);
}

}  // namespace platform
