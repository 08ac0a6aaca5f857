#include "job_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/job_plan.h"
#include "engine/passes/file_ranges.h"
#include "engine/passes/walk.h"
#include "engine/record/left_records.h"

namespace fixture {

const CompletionWords TestWords = {
    .finished = "done",
    .skipped = "skipped: ",
    .skippedReasons = ".",
    .noRoom = "no room: ",
    .notReadable = "not readable: ",
    .unlisted = "unlisted: ",
    .unlistedWhy = {" (no right)", " (too deep)", " (name too long)", " (out of reach)"},
    .partlyDone = "partly: ",
    .openedElsewhere = "opened: ",
    .andMore = "more: ",
    .leftByEarlierJob = "recorded: ",
    .metTwice = "met twice: ",
    .capabilitiesNotKept = "capabilities: ",
    .encodedRegions = " (encoded: ",
    .regionsOf = " of ",
    .openedBy = "; opened by ",
};

void JobFixture::SetUp() {
    ResetJobState();
    // The records an earlier case found named its own files by identity, which this case's files
    // may take again once those are deleted: each case finds those of its own state folder.
    LoadRecordedFiles();
    JobWindow = &display;
    if (const char* workers = std::getenv("VESPRA_FILE_WORKERS")) {
        settings.fileWorkers = std::atoi(workers);
        settings.filesBeforeFileWorkers = 0;
    }
}

void JobFixture::TearDown() {
    ResetJobState();
    // The display dies with the fixture, so the pointer must not outlast the case.
    JobWindow = nullptr;
}

void JobFixture::UseMapping(bool mapped) {
    settings.mapCachedFiles = mapped;
    // Raises the thread count where needed but never lowers it; turning mapping off later leaves
    // it raised.
    if (mapped) settings.fileWorkers = std::max(settings.fileWorkers, MostWindowedRangeThreads + 1);
}

std::string JobFixture::RunPlannedJob(const std::vector<std::string>& paths,
                                      const std::string& password, bool measureOnly) {
    PlannedTargets planned = PlanJob(paths, password);
    EXPECT_FALSE(planned.Refused());
    RunJobOver({.plan = &planned.plan,
                .words = &TestWords,
                .measureOnly = measureOnly,
                .settings = settings});
    return measureOnly ? LeftUndoneText(TestWords) : CompletionText(TestWords);
}

void JobFixture::Target(const std::string& path) {
    // A length equal to the capacity is refused too, since the copy below also takes the
    // terminating zero.
    if (path.size() >= platform::PathCapacity) throw std::length_error("target too long");
    std::memcpy(TargetPath, path.c_str(), path.size() + 1);
}

std::uint32_t JobFixture::MeasureTarget() const {
    MeasurePass = 1;
    TotalSize = 0;
    WalkTarget(settings);
    return TotalSize;
}

void JobFixture::TransformTarget() const {
    MeasurePass = 0;
    BlockCount = 0;
    WalkTarget(settings);
}

}  // namespace fixture
