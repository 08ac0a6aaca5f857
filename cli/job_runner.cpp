/*
 * Hands a job to a worker thread through file-level variables, while the caller waits on a
 * condition variable and ticks between waits. Those variables are shared by all calls, so only one
 * job can be watched at a time.
 */
#include "cli/job_runner.h"

#include <condition_variable>
#include <mutex>

#include "platform/thread.h"

namespace {

// The job's thread starts without a parameter.
const PlannedRun* Job = nullptr;
std::mutex EndGuard;
std::condition_variable EndSignal;
bool JobEnded = false;

std::uint32_t RunJobThread(void*) {
    RunJobOver(*Job);
    {
        std::lock_guard guard(EndGuard);
        JobEnded = true;
    }
    EndSignal.notify_all();
    return 0;
}

}  // namespace

void RunJobWatched(const PlannedRun& job, std::chrono::milliseconds interval,
                   const std::function<void()>& tick) {
    Job = &job;
    JobEnded = false;
    platform::ThreadHandle worker = platform::CreateThread(RunJobThread);
    if (worker == nullptr) {
        // Without a thread the job runs here to its end, and tick is not called.
        RunJobOver(job);
        return;
    }
    std::unique_lock lock(EndGuard);
    while (!EndSignal.wait_for(lock, interval, [] { return JobEnded; })) {
        // Let go during the tick, so that the worker can record its end meanwhile.
        lock.unlock();
        tick();
        lock.lock();
    }
    lock.unlock();
    platform::ReleaseThread(worker);
}
