#include "platform/posix/process_setup.h"

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform::posix {
namespace {

std::atomic<std::uint64_t> leaseBreaks{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "counted in a signal handler");

void NoteLeaseBreak(int) {
    leaseBreaks.fetch_add(1, std::memory_order_relaxed);
}

// The kernel sends the lease holder SIGIO, whose default action ends the process. The file is
// still finished: the other program waits meanwhile, as on Windows it would be refused.
void HandleLeaseBreaks() {
    struct sigaction action {};
    action.sa_handler = NoteLeaseBreak;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGIO, &action, nullptr);
}

void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

void PrepareProcess() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        HandleLeaseBreaks();
        signal(SIGXFSZ, SIG_IGN);
        RaiseDescriptorLimit();
    });
}

std::uint64_t LeaseBreaksSoFar() {
    return leaseBreaks.load(std::memory_order_relaxed);
}

}  // namespace platform::posix
