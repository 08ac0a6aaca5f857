/*
 * Keeps one process-wide set of claimed files, keyed by device and index, behind a mutex;
 * OpenSettled uses neither and only repeats the caller's attempt.
 */
#include "platform/files_open_here.h"

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace platform::open_here {
namespace {

// About 50 ms of asking again.
constexpr int RetriesForAClaim = 50;

std::mutex guard;
std::set<std::pair<std::uint64_t, std::uint64_t>> claimed;

std::pair<std::uint64_t, std::uint64_t> KeyOf(const FileIdentity& identity) {
    return {identity.device, identity.index};
}

}  // namespace

bool Claim(const FileIdentity& identity) {
    std::lock_guard lock(guard);
    // An insert of a key already present changes nothing and gives false, so test and claim are
    // one step under the lock.
    return claimed.insert(KeyOf(identity)).second;
}

void Release(const FileIdentity& identity) {
    std::lock_guard lock(guard);
    claimed.erase(KeyOf(identity));
}

bool IsClaimed(const FileIdentity& identity) {
    std::lock_guard lock(guard);
    return claimed.contains(KeyOf(identity));
}

Attempt OpenSettled(const std::function<Attempt()>& attempt) {
    for (int tries = 0;; ++tries) {
        const Attempt result = attempt();
        // Tries count from 0: a refusal that lasts is returned after 51 attempts and 50 sleeps.
        if (result != Attempt::RefusedForNow || tries == RetriesForAClaim) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace platform::open_here
