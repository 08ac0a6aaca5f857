#include "engine/recovery/entry_recovery.h"

#include <algorithm>
#include <atomic>

namespace {

using work_record::Direction;
using work_record::EntryState;
using work_record::RecordBlockSize;

EntryStoreWatcher Watcher = nullptr;
void* WatcherContext = nullptr;

// A kill may come between any two of these stores: each is one indivisible store, ordered
// after every store before it.
template <typename Word>
void Store(Word& field, Word value) {
    std::atomic_ref<Word>(field).store(value, std::memory_order_release);
    if (Watcher != nullptr) Watcher(WatcherContext);
}

void StoreState(work_record::Entry& entry, EntryState state) {
    Store(entry.state, static_cast<std::uint32_t>(state));
}

void StoreDirection(work_record::Part& part, Direction direction) {
    Store(part.direction, static_cast<std::uint32_t>(direction));
}

// Set while the part's direction is None, so that no instant shows a part half set.
void StartPart(work_record::Part& part, std::uint64_t from, std::uint64_t to, Direction direction) {
    StoreDirection(part, Direction::None);
    Store(part.windowBlocks, 0u);
    Store(part.from, from);
    Store(part.to, to);
    Store(part.reached, from);
    Store(part.windowStart, from);
    StoreDirection(part, direction);
}

class Recovery {
  public:
    Recovery(work_record::Entry& entry, std::uint64_t seed, const KeyPattern& pattern,
             RangeBytes& bytes, EntryProgress progress)
        : entry_(entry), seed_(seed), pattern_(pattern), bytes_(bytes), progress_(progress) {}

    // Where the windows' changes end becomes where their parts reached: then the entry's fields
    // alone tell the file. Parts of the other direction, which its state leaves out, are freed.
    void Settle(const EntryPicture& picture) {
        const Direction active = ActiveDirection(entry_);
        for (std::size_t i = 0; i < work_record::PartsPerFile; ++i) {
            work_record::Part& part = entry_.parts[i];
            const auto direction = static_cast<Direction>(part.direction);
            if (direction == Direction::None) continue;
            if (direction != active) {
                StoreDirection(part, Direction::None);
                continue;
            }
            if (picture.settledReach[i] > part.reached)
                Store(part.reached, picture.settledReach[i]);
            Store(part.windowBlocks, 0u);
        }
    }

    // Each part giving back began at its extent's first byte: what it gave back leaves the
    // extent, and the part is freed. False when a part is not so.
    bool FoldGivenBackParts() {
        for (work_record::Part& part : entry_.parts) {
            if (static_cast<Direction>(part.direction) != Direction::GiveBack) continue;
            // An extent given back whole is emptied before its part is freed.
            if (part.reached > part.from && Extents().Within(part.from, part.reached).Bytes() > 0) {
                work_record::Span* extent = ExtentBeginningAt(part.from);
                if (extent == nullptr || part.reached > extent->to) return false;
                Store(extent->from, part.reached);
            }
            StoreDirection(part, Direction::None);
        }
        return true;
    }

    // From a transform: the encoded spans become the extents, and then the state gives back.
    bool ToGivingBack(const ByteSpans& encoded) {
        const auto& spans = encoded.Spans();
        if (spans.size() > work_record::ExtentsPerFile) return false;
        for (std::size_t i = 0; i < work_record::ExtentsPerFile; ++i) {
            const work_record::Span span = i < spans.size() ? spans[i] : work_record::Span{};
            Store(entry_.extents[i].from, span.from);
            Store(entry_.extents[i].to, span.to);
        }
        Store(entry_.extentCount, static_cast<std::uint32_t>(spans.size()));
        StoreState(entry_, EntryState::GivingBack);
        for (work_record::Part& part : entry_.parts) StoreDirection(part, Direction::None);
        return true;
    }

    // From a give-back: the original spans below the last encoded byte become parts still to
    // transform, and then the state transforms.
    bool ToTransforming(const ByteSpans& encoded) {
        const std::uint64_t takenEnd = encoded.Empty() ? 0 : encoded.Spans().back().to;
        const auto holes = encoded.Gaps(0, takenEnd).Spans();
        if (holes.size() > work_record::PartsPerFile) return false;
        for (std::size_t i = 0; i < holes.size(); ++i) {
            StartPart(entry_.parts[i], holes[i].from, holes[i].to, Direction::Transform);
        }
        Store(entry_.takenEnd, takenEnd);
        StoreState(entry_, EntryState::Transforming);
        return true;
    }

    bool Finish() {
        for (work_record::Part& part : entry_.parts) {
            if (static_cast<Direction>(part.direction) != Direction::Transform) continue;
            if (!Work(part)) return false;
        }
        if (entry_.takenEnd < entry_.length) {
            work_record::Part& part = FreePart(Direction::Transform);
            StartPart(part, entry_.takenEnd, entry_.length, Direction::Transform);
            Store(entry_.takenEnd, entry_.length);
            if (!Work(part)) return false;
        }
        return true;
    }

    bool GiveBack() {
        const std::uint32_t count = std::min(entry_.extentCount, work_record::ExtentsPerFile);
        for (std::uint32_t i = 0; i < count; ++i) {
            work_record::Span& extent = entry_.extents[i];
            if (extent.from >= extent.to) continue;
            work_record::Part& part = entry_.parts[0];
            StartPart(part, extent.from, std::min(extent.to, entry_.length), Direction::GiveBack);
            if (!Work(part)) return false;
            Store(extent.from, extent.to);
            StoreDirection(part, Direction::None);
        }
        return true;
    }

  private:
    ByteSpans Extents() const {
        ByteSpans extents;
        const std::uint32_t count = std::min(entry_.extentCount, work_record::ExtentsPerFile);
        for (std::uint32_t i = 0; i < count; ++i)
            extents.Add(entry_.extents[i].from, entry_.extents[i].to);
        return extents;
    }

    work_record::Span* ExtentBeginningAt(std::uint64_t from) {
        const std::uint32_t count = std::min(entry_.extentCount, work_record::ExtentsPerFile);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (entry_.extents[i].from == from && from < entry_.extents[i].to)
                return &entry_.extents[i];
        }
        return nullptr;
    }

    // A part none of whose bytes the state counts: free, or done to its end.
    work_record::Part& FreePart(Direction direction) {
        for (work_record::Part& part : entry_.parts) {
            const auto now = static_cast<Direction>(part.direction);
            if (now == Direction::None || (now == direction && part.reached >= part.to))
                return part;
        }
        return entry_.parts[0];
    }

    // Every byte from where the part reached to its end changed, a window at a time as the job
    // changes them: each block's check value before its count, the count before any byte of the
    // window changes, reached once the window is in the file.
    bool Work(work_record::Part& part) {
        const std::uint64_t end = std::min(part.to, entry_.length);
        while (part.reached < end) {
            const std::uint64_t start = part.reached;
            const std::uint64_t windowEnd =
                std::min(end, start + std::uint64_t{work_record::WindowBlocks} * RecordBlockSize);
            Store(part.windowBlocks, 0u);
            Store(part.windowStart, start);
            bytes_.Start(start, windowEnd);
            std::uint32_t blocks = 0;
            for (std::uint64_t offset = start; offset < windowEnd; offset += RecordBlockSize) {
                const auto length = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(RecordBlockSize, windowEnd - offset));
                const std::span<unsigned char> block = bytes_.Next(length);
                if (block.size() != length) return false;
                Store(part.checks[blocks], CheckValue(block, seed_));
                Store(part.windowBlocks, ++blocks);
                XorAt(block, offset, pattern_);
                bytes_.Changed(block);
            }
            if (!bytes_.PutOut()) return false;
            Store(part.reached, windowEnd);
            if (progress_ != nullptr) progress_(windowEnd - start);
        }
        return true;
    }

    work_record::Entry& entry_;
    std::uint64_t seed_;
    const KeyPattern& pattern_;
    RangeBytes& bytes_;
    EntryProgress progress_;
};

}  // namespace

void WatchEntryStores(EntryStoreWatcher watcher, void* context) {
    Watcher = watcher;
    WatcherContext = context;
}

namespace {

// Extents that overlap would give a byte back twice.
bool ExtentsApart(const work_record::Entry& entry) {
    ByteSpans all;
    std::uint64_t bytes = 0;
    const std::uint32_t count = std::min(entry.extentCount, work_record::ExtentsPerFile);
    for (std::uint32_t i = 0; i < count; ++i) {
        const work_record::Span& extent = entry.extents[i];
        if (extent.from >= extent.to) continue;
        all.Add(extent.from, extent.to);
        bytes += extent.to - extent.from;
    }
    return all.Bytes() == bytes;
}

}  // namespace

// Finishing starts from parts that are exactly the original spans, giving back from extents
// that are exactly the encoded ones: the entry is told anew through the state of the other way,
// whose fields the entry's state leaves out until it changes to it.
EntryEnd RecoverEntry(work_record::Entry& entry, const EntryPicture& picture, RecoveryWay way,
                      std::uint64_t seed, const KeyPattern& pattern, RangeBytes& bytes,
                      EntryProgress progress) {
    Recovery recovery(entry, seed, pattern, bytes, progress);
    recovery.Settle(picture);
    const bool transforming = static_cast<EntryState>(entry.state) == EntryState::Transforming;
    if (!transforming && !recovery.FoldGivenBackParts()) return EntryEnd::TooManyRegions;
    // The fields now tell the file alone; anything else would be a fault of the record.
    if (!(work_record::EncodedSpans(entry) == picture.encoded)) return EntryEnd::TooManyRegions;
    bool whole = false;
    if (way == RecoveryWay::Finish) {
        if (transforming && !recovery.ToGivingBack(picture.encoded))
            return EntryEnd::TooManyRegions;
        if (!recovery.ToTransforming(picture.encoded)) return EntryEnd::TooManyRegions;
        whole = recovery.Finish();
    } else {
        if (transforming && !recovery.ToGivingBack(picture.encoded))
            return EntryEnd::TooManyRegions;
        if (!ExtentsApart(entry)) return EntryEnd::TooManyRegions;
        whole = recovery.GiveBack();
    }
    if (!whole) return EntryEnd::Stopped;
    StoreState(entry, EntryState::Free);
    return EntryEnd::Whole;
}
