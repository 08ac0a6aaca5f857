#include "engine/passes/met_in_job.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// Shards, each under a lock of its own, so that the threads of a pass seldom wait on each
// other; each an open-addressed table, no allocation per entry.
constexpr std::size_t ShardCount = 64;
constexpr std::size_t FirstSlots = 64;

struct Shard {
    std::mutex guard;
    std::vector<platform::NodeIdentity> slots;
    std::size_t used = 0;
};
std::array<Shard, ShardCount> Shards;

std::uint64_t Mixed(const platform::NodeIdentity& identity) {
    std::uint64_t h = identity.index * 0x9E3779B97F4A7C15ULL ^ identity.device;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
}

bool IsEmpty(const platform::NodeIdentity& slot) {
    return slot.device == 0 && slot.index == 0;
}

// True when it was put in, false when it was there.
bool Place(std::vector<platform::NodeIdentity>& slots, const platform::NodeIdentity& identity,
           std::uint64_t hash) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = (hash / ShardCount) & mask;; at = (at + 1) & mask) {
        if (IsEmpty(slots[at])) {
            slots[at] = identity;
            return true;
        }
        if (slots[at] == identity) return false;
    }
}

void Grow(Shard& shard) {
    std::vector<platform::NodeIdentity> larger(std::max(FirstSlots, shard.slots.size() * 2));
    for (const platform::NodeIdentity& identity : shard.slots) {
        if (!IsEmpty(identity)) Place(larger, identity, Mixed(identity));
    }
    shard.slots.swap(larger);
}

}  // namespace

void ForgetMetIdentities() {
    for (Shard& shard : Shards) {
        std::lock_guard guard(shard.guard);
        std::vector<platform::NodeIdentity>().swap(shard.slots);
        shard.used = 0;
    }
}

bool MeetOnce(const platform::NodeIdentity& identity) {
    if (IsEmpty(identity)) return true;
    const std::uint64_t hash = Mixed(identity);
    Shard& shard = Shards[hash % ShardCount];
    std::lock_guard guard(shard.guard);
    if ((shard.used + 1) * 4 > shard.slots.size() * 3) Grow(shard);
    if (!Place(shard.slots, identity, hash)) return false;
    ++shard.used;
    return true;
}
