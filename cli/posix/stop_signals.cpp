/*
 * Turns SIGINT, SIGTERM and SIGHUP into a stop request: the handler stores the signal's number and
 * raises StopRequested, and ExitStatus later reads that number.
 */
#include "cli/stop_signals.h"

#include <signal.h>

#include <atomic>

#include "engine/job.h"
#include "platform/posix/inherited_signals.h"

namespace stop_signals {
namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");
static_assert(std::atomic<std::int32_t>::is_always_lock_free, "set in a signal handler");

void Stop(int signal) {
    caught.store(signal, std::memory_order_relaxed);
    StopRequested = 1;
}

}  // namespace

void Catch(bool restartCalls) {
    struct sigaction action {};
    // A repeated call replaces the handler's flags, so RunProgram can switch from interrupted
    // reads at the prompt to restarted calls during the job.
    action.sa_handler = Stop;
    action.sa_flags = restartCalls ? SA_RESTART : 0;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (!platform::posix::IgnoredSinceStart(signal)) sigaction(signal, &action, nullptr);
    }
}

int ExitStatus() {
    const int signal = caught.load(std::memory_order_relaxed);
    return signal == 0 ? 0 : 128 + signal;
}

void Done() {}

}  // namespace stop_signals
