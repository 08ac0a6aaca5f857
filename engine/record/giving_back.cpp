#include "engine/record/file_in_record.h"
#include "engine/record/work_record.h"

// The record's steps of a give-back after the transform of a file ended early: the parts written
// become the entry's extents, and each extent is given back on a part of its own, which the
// passes begin and end around the give-back itself.

#include <algorithm>

using namespace work_record;

namespace {

bool Within(const Span& span, std::uint64_t offset) {
    return offset >= span.from && offset < span.to;
}

// Each part lends the first block of the last window it got into the file, where that is in an
// extent to be given back: the latest blocks encoded are the last a failing give-back reaches.
void LendLastWindows(FileInRecord& file) {
    Entry& entry = *file.entry;
    std::uint32_t count = entry.proofCount;
    for (std::uint32_t slot = 0; slot < PartsPerFile && count < ProofsPerFile; ++slot) {
        const Check& last = file.lastWindows[slot];
        if ((file.lastWindowsSet & (1U << slot)) == 0) continue;
        const bool inExtent =
            std::any_of(entry.extents, entry.extents + entry.extentCount,
                        [&](const Span& extent) { return Within(extent, last.offset); });
        if (inExtent) entry.proofs[count++] = last;
    }
    Publish(entry.proofCount, count);
}

bool OnePartLeft(const FileInRecord& file, std::uint32_t& slot) {
    for (slot = 0; slot < PartsPerFile; ++slot) {
        if ((file.partsKept & (1U << slot)) == 0) return true;
    }
    return false;
}

}  // namespace

void RecordGivingBack(FileInRecord* file, std::span<const Span> written) {
    LeaveRecord();
    if (file == nullptr) return;
    Entry& entry = *file->entry;
    entry.extentCount = 0;
    std::copy(written.begin(), written.end(), entry.extents);
    Publish(entry.extentCount, static_cast<std::uint32_t>(written.size()));
    LendLastWindows(*file);
    Publish(entry.state, Code(EntryState::GivingBack));
    // Parts that transformed tell nothing once the extents do.
    for (std::uint32_t slot = 0; slot < PartsPerFile; ++slot) {
        if ((file->partsUsed & (1U << slot)) != 0) ClearPart(entry.parts[slot]);
    }
}

bool BeginGivingBackExtent(FileInRecord* file, Span extent, std::uint32_t& slot) {
    if (file == nullptr) return true;
    if (!OnePartLeft(*file, slot)) return false;
    StartPart(*file, slot, extent, Direction::GiveBack);
    return true;
}

void EndGivingBackExtent(FileInRecord* file, int extent, std::uint32_t slot, bool whole) {
    if (file == nullptr) return;
    LeaveRecord();
    Entry& entry = *file->entry;
    if (whole) {
        Publish(entry.extents[extent].from, entry.extents[extent].to);
        ClearPart(entry.parts[slot]);
    } else {
        file->partsKept |= 1U << slot;
    }
}
