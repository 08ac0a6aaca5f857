#include "platform/thread.h"

#include <pthread.h>

#include <atomic>

namespace platform {

struct Thread {
    pthread_t id{};
    ThreadProc proc = nullptr;
    std::atomic<bool> running{true};
};

namespace {

void* Run(void* parameter) {
    auto* thread = static_cast<Thread*>(parameter);
    thread->proc(nullptr);
    thread->running.store(false, std::memory_order_release);
    return nullptr;
}

}  // namespace

ThreadHandle CreateThread(ThreadProc proc) {
    auto* thread = new Thread{.proc = proc};
    if (pthread_create(&thread->id, nullptr, Run, thread) != 0) {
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

}  // namespace platform
