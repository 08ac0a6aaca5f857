#pragma once

// The job's own view of one entry of its record, shared by the record's bookkeeping
// (work_record.cpp) and its give-back steps (giving_back.cpp), and by nothing else.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/record/work_record_layout.h"

namespace work_record {

struct Record;

// Stores a process's death must find in this order: a release store keeps every store before it
// ahead of it; the fence keeps the stores after it, such as a block changed in a mapping, behind.
template <class T>
void Publish(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

template <class T>
std::uint32_t Code(T value) {
    return static_cast<std::uint32_t>(value);
}

inline void ClearPart(Part& part) {
    Publish(part.direction, Code(Direction::None));
    part.windowBlocks = 0;
}

}  // namespace work_record

struct FileInRecord {
    work_record::Record* record = nullptr;
    work_record::Entry* entry = nullptr;
    std::uint64_t seed = 0;
    std::mutex rangeGuard;
    std::atomic<std::uint32_t> partsTaken{0};
    std::atomic<bool> proofsTaken{false};
    // Of each part, the first block of the last window it got into the file: a block encoded
    // in the extent it belongs to, lent to the entry's proofs when the give-back begins, so that
    // an extent left encoded by a failed give-back still tells the key. Each part's own thread
    // sets its own; read by the opening thread once every other thread has left the file.
    std::array<work_record::Check, work_record::PartsPerFile> lastWindows{};
    std::uint32_t lastWindowsSet = 0;
    // Parts used since the entry was last taken, to be cleared when it is taken again; changed
    // by the opening thread, or under the range guard.
    std::uint32_t partsUsed = 0;
    // Parts of extents whose give-back failed: they stay as they are.
    std::uint32_t partsKept = 0;
    // Under the job's guard.
    bool taken = false;
    bool kept = false;
};

namespace work_record {

// This thread's part from now on: slot of the file's entry, over span, in that direction.
void StartPart(FileInRecord& file, std::uint32_t slot, Span span, Direction direction);

}  // namespace work_record
