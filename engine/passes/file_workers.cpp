#include "engine/passes/file_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/job.h"
#include "engine/passes/file_ranges.h"
#include "platform/thread.h"

namespace {

// Past eight, a folder's files gain nothing on most machines; more only when asked for.
constexpr int MostFileWorkersByDefault = 8;
constexpr int MostFileWorkers = 64;
// A thread out of work looks for some as long as a small file takes before it sleeps, helping
// meanwhile with the ranges of a large file another thread lends.
constexpr int SpinsBeforeSleep = 2000;

#if defined(__x86_64__) || defined(__i386__)
inline void CpuRelax() {
    __builtin_ia32_pause();
}
#else
inline void CpuRelax() {}
#endif

struct Workers {
    std::mutex guard;
    std::condition_variable workHanded;
    std::vector<HandedWork> waiting;
    // Kept beside the list, so that threads look without the lock.
    std::atomic<int> waitingCount{0};
    std::atomic<int> idle{0};
    // Threads at work, the walk's own counted: the pass ends when none is and nothing waits.
    int busy = 1;
    bool ended = false;
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    WalkHandedWork walk = nullptr;
    std::vector<std::thread> threads;
};

// Only the walk's thread sets it, before the threads start and after they end.
Workers* running = nullptr;

bool BeginsNoFurther(const Workers& workers) {
    return StopRequested == 1 || workers.failed.load(std::memory_order_relaxed);
}

// After a stop or a failure, work waiting is never begun: its folders are let go.
void DropWaiting(Workers& workers) {
    for (HandedWork& work : workers.waiting) platform::ReleaseFolder(work.folder);
    workers.waiting.clear();
    workers.waitingCount.store(0);
}

bool NothingToTake(const Workers& workers) {
    return workers.waitingCount.load() == 0 && !BeginsNoFurther(workers);
}

void LookForWorkUnlocked(Workers& workers) {
    for (int spins = 0; spins < SpinsBeforeSleep && NothingToTake(workers); ++spins) {
        if (HelpWithLentRanges()) {
            spins = 0;
        } else {
            CpuRelax();
        }
    }
}

// False once the pass is over for this thread: nothing waits and no thread could hand any
// more over, or no further work is to be begun.
bool Take(Workers& workers, HandedWork& work) {
    std::unique_lock lock(workers.guard);
    --workers.busy;
    for (;;) {
        if (BeginsNoFurther(workers)) DropWaiting(workers);
        if (!workers.waiting.empty()) {
            work = std::move(workers.waiting.back());
            workers.waiting.pop_back();
            workers.waitingCount.fetch_sub(1);
            ++workers.busy;
            return true;
        }
        if (workers.busy == 0 || workers.ended) {
            workers.ended = true;
            workers.workHanded.notify_all();
            return false;
        }
        workers.idle.fetch_add(1);
        lock.unlock();
        LookForWorkUnlocked(workers);
        lock.lock();
        workers.workHanded.wait(lock, [&] {
            return !workers.waiting.empty() || workers.ended || workers.busy == 0 ||
                   BeginsNoFurther(workers);
        });
        workers.idle.fetch_sub(1);
    }
}

void Walk(Workers& workers, HandedWork& work) {
    try {
        workers.walk(work);
    } catch (...) {
        std::lock_guard lock(workers.guard);
        if (!workers.failed.exchange(true)) workers.failure = std::current_exception();
    }
    platform::ReleaseFolder(work.folder);
    work = {};
}

void TakeAndWalk(Workers& workers) {
    HandedWork work;
    while (Take(workers, work)) Walk(workers, work);
}

void RunThread(Workers& workers) {
    MarkAsFileThread();
    TakeAndWalk(workers);
    // A large file another thread is still transforming goes faster with this one's help.
    while (HelpWithLentRanges()) {
    }
    platform::ReleaseThreadsWindow();
}

}  // namespace

// As many as the processors the process may run on: under taskset, or in a container's share,
// more threads than that only take turns, and an idle one's look for work takes a busy one's turn.
int DefaultFileWorkerCount() {
    return std::clamp(platform::ProcessorsToRunOn(), 1, MostFileWorkersByDefault);
}

void StartFileWorkers(const JobSettings& settings, WalkHandedWork walk) {
    auto workers = std::make_unique<Workers>();
    workers->walk = walk;
    running = workers.get();
    // The walk's own thread is one of them.
    const int count = std::clamp(settings.fileWorkers, 1, MostFileWorkers) - 1;
    try {
        for (int i = 0; i < count; ++i) {
            if (settings.beforeFileThreadStarts) settings.beforeFileThreadStarts();
            {
                std::lock_guard lock(workers->guard);
                ++workers->busy;
            }
            try {
                workers->threads.emplace_back(RunThread, std::ref(*workers));
            } catch (const std::system_error&) {
                std::lock_guard lock(workers->guard);
                --workers->busy;
                throw;
            }
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for still handle every file; none, and the walk does.
        if (workers->threads.empty()) {
            running = nullptr;
            return;
        }
    }
    workers.release();
}

bool FileWorkersRunning() {
    return running != nullptr;
}

bool FileWorkerWaits() {
    return running != nullptr && running->idle.load(std::memory_order_relaxed) >
                                     running->waitingCount.load(std::memory_order_relaxed);
}

bool FileWorkersFailed() {
    return running != nullptr && running->failed.load(std::memory_order_relaxed);
}

void HandOver(HandedWork work) {
    Workers& workers = *running;
    std::lock_guard lock(workers.guard);
    if (BeginsNoFurther(workers)) {
        platform::ReleaseFolder(work.folder);
        return;
    }
    workers.waiting.push_back(std::move(work));
    workers.waitingCount.fetch_add(1);
    workers.workHanded.notify_one();
}

void FinishFileWorkers() {
    if (running == nullptr) return;
    TakeAndWalk(*running);
    std::unique_ptr<Workers> workers(running);
    for (std::thread& thread : workers->threads) thread.join();
    running = nullptr;
    {
        std::lock_guard lock(workers->guard);
        DropWaiting(*workers);
    }
    if (workers->failure) std::rethrow_exception(workers->failure);
}
