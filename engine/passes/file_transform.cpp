#include "engine/passes/file_transform.h"

#include <algorithm>

#include "engine/job.h"
#include "engine/passes/block_pass.h"
#include "engine/passes/file_ranges.h"
#include "platform/file_mapping.h"
#include "platform/thread.h"

namespace {

// Between the record's two steps of the extent's give-back, so that a kill in it leaves the
// entry telling how far it got.
bool GiveBackRecorded(FileInRecord* record, int extent, const Extent& part) {
    std::uint32_t slot = 0;
    if (!BeginGivingBackExtent(record, part, slot)) return false;
    const bool whole = GiveBackExtent(part.from, part.to);
    EndGivingBackExtent(record, extent, slot, whole);
    return whole;
}

// With a record, what the writes reached is the one extent, given back as a range is.
bool GiveBackWholeFileRecorded(FileInRecord* record) {
    if (record == nullptr) return GiveBackWholeFile();
    const Extent written{0, platform::RangeWrittenEnd()};
    if (written.to == 0) {
        RecordGivingBack(record, {});
        return true;
    }
    RecordGivingBack(record, {&written, 1});
    return GiveBackRecorded(record, 0, written);
}

FileOutcome Whole(FileInRecord* record) {
    RecordWholeFile(record);
    if (BlockPassOverWholeFile()) return FileOutcome::Done;
    return GiveBackWholeFileRecorded(record) ? FileOutcome::GivenBack : FileOutcome::PartlyDone;
}

FileOutcome GivenBack(const RangesDone& done, FileInRecord* record) {
    const std::span<const Extent> written(done.written.data(),
                                          static_cast<std::size_t>(done.writtenCount));
    RecordGivingBack(record, written);
    bool whole = true;
    for (std::size_t i = 0; i < written.size(); ++i)
        whole = GiveBackRecorded(record, static_cast<int>(i), written[i]) && whole;
    return whole ? FileOutcome::GivenBack : FileOutcome::PartlyDone;
}

bool WorthRanges(const platform::ExclusiveFile& file, const JobSettings& settings) {
    const std::uint64_t length = file.Length();
    return settings.fileWorkers > 1 && length >= settings.splitFilesFrom &&
           length >= LeastRanges * BlockSize && platform::LooksCached(file);
}

// With a mapping of its own on each thread, mapping is level with writing on two threads and
// wins from four (1 GiB on four threads, dirty: 0.036 s mapped against 0.057 written, dd 0.09;
// clean: 0.056 against 0.097, dd 0.125), whatever the processors. A job asked for four threads
// or fewer still writes through the windows, so that every change is a write the system may
// refuse there and then, where its callers expect one.
bool WorthMapping(const JobSettings& settings) {
    return settings.mapCachedFiles && settings.fileWorkers > MostWindowedRangeThreads &&
           platform::CanMapFiles();
}

// Threads beyond the processors the job may run on only wait their turn: pinned to two, eight
// threads took 0.065 s where two took 0.054.
int RangeThreads(const JobSettings& settings) {
    return std::min(settings.fileWorkers, platform::ProcessorsToRunOn());
}

}  // namespace

// Each thread lets go of its mapping as its ranges end, before anything is given back: giving
// back goes through the window, as after a failed write, over what the mappings changed.
FileOutcome TransformOpenFile(platform::ExclusiveFile& file, const JobSettings& settings,
                              FileInRecord* record) {
    if (!WorthRanges(file, settings)) return Whole(record);
    const RangesDone done = RunRangePlan({.file = &file,
                                          .mapped = WorthMapping(settings),
                                          .threads = RangeThreads(settings),
                                          .rangeBytes = settings.rangeBytes,
                                          .record = record});
    CountFileBlocks();
    return done.whole ? FileOutcome::Done : GivenBack(done, record);
}
