#include "engine/passes/file_transform.h"

#include "engine/passes/block_pass.h"
#include "engine/passes/file_ranges.h"
#include "engine/job.h"
#include "engine/record/work_record.h"
#include "platform/file_mapping.h"

namespace {

FileOutcome Whole(FileInRecord* record) {
    RecordWholeFile(record);
    if (TransformWholeFile()) return FileOutcome::Done;
    return GiveBackWholeFileRecorded(record) ? FileOutcome::GivenBack : FileOutcome::PartlyDone;
}

FileOutcome GivenBack(const RangesDone& done, FileInRecord* record) {
    RecordGivingBack(record, done);
    bool whole = true;
    for (int i = 0; i < done.writtenCount; ++i) {
        const Extent& part = done.written[static_cast<std::size_t>(i)];
        whole = GiveBackRecorded(record, i, part.from, part.to) && whole;
    }
    return whole ? FileOutcome::GivenBack : FileOutcome::PartlyDone;
}

bool WorthRanges(const platform::ExclusiveFile& file, const JobSettings& settings) {
    const std::uint64_t length = file.Length();
    return settings.fileWorkers > 1 && length >= settings.splitFilesFrom &&
           length >= LeastRanges * BlockSize && platform::LooksCached(file);
}

// On as many threads as windows gain from, a mapping gains nothing more: its faults cost what
// the window's calls do (one thread 0.20 s against 0.18 for 1 GiB, two 0.11 against 0.09, four
// level, six 0.058 against 0.075).
bool WorthMapping(const JobSettings& settings) {
    return settings.mapCachedFiles && settings.fileWorkers > MostWindowedRangeThreads;
}

}  // namespace

// The mapping is let go before anything is given back: giving back goes through the window,
// as after a failed write, over what the mapping changed.
FileOutcome TransformOpenFile(platform::ExclusiveFile& file, const JobSettings& settings,
                              FileInRecord* record) {
    if (!WorthRanges(file, settings)) return Whole(record);
    platform::FileMapping mapping;
    const bool mapped = WorthMapping(settings) && mapping.Map(file);
    const RangesDone done = TransformInRanges({.file = &file,
                                               .mapping = mapped ? &mapping : nullptr,
                                               .threads = settings.fileWorkers,
                                               .rangeBytes = settings.rangeBytes,
                                               .record = record});
    mapping.Unmap();
    CountFileBlocks();
    return done.whole ? FileOutcome::Done : GivenBack(done, record);
}
