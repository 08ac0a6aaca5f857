#pragma once

// One file's recovery (engine/recovery/), its entry kept true at every instant as the job keeps it:
// the recovery goes on from where the entry says, with windows and check values of its own, so that
// a kill of the recovery is recovered in turn.

#include <cstdint>
#include <span>

#include "engine/record/work_record_layout.h"
#include "engine/recovery/block_decision.h"
#include "engine/recovery/entry_picture.h"
#include "engine/recovery/recovery.h"

// The bytes of the file being recovered, a range at a time, as the block calls give them.
class RangeBytes {
  public:
    virtual void Start(std::uint64_t from, std::uint64_t to) = 0;
    // The next count bytes of the range, to be changed in place; fewer only at its end, none
    // after a failure.
    virtual std::span<unsigned char> Next(std::uint32_t count) = 0;
    virtual void Changed(std::span<unsigned char> bytes) = 0;
    // Whether everything changed is in the file.
    virtual bool PutOut() = 0;

  protected:
    ~RangeBytes() = default;
};

enum class EntryEnd {
    Whole,
    // A read or write failed, or another program was let in: the entry tells how far it got.
    Stopped,
    // The file's regions are more than the entry's parts or extents can tell.
    TooManyRegions,
};

using EntryProgress = void (*)(std::uint64_t bytes);

// Called after every store the recovery makes into an entry, each an instant a kill may come at:
// for tests, which look at the entry and the file there.
using EntryStoreWatcher = void (*)(void* context);
void WatchEntryStores(EntryStoreWatcher watcher, void* context);

// entry: as the picture was taken of it, with the file open and unchanged since. The entry is
// made Free once the file is whole.
EntryEnd RecoverEntry(work_record::Entry& entry, const EntryPicture& picture, RecoveryWay way,
                      std::uint64_t seed, const KeyPattern& pattern, RangeBytes& bytes,
                      EntryProgress progress = nullptr);
