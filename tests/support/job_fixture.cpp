#include "job_fixture.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/file_workers.h"
#include "engine/walk.h"

namespace fixture {

const CompletionWords TestWords = {
    .finished = "done",
    .skipped = "skipped: ",
    .skippedReasons = ".",
    .noRoom = "no room: ",
    .unlisted = "unlisted: ",
    .partlyDone = "partly: ",
    .openedElsewhere = "opened: ",
    .andMore = "more: ",
};

namespace {

// The test run says how many threads handle the files of a folder, so that every case runs
// both with the walk's thread alone and with several, whatever the machine's cores; then the
// threads take every file from the first.
void UseFileWorkersUnderTest() {
    FileWorkerCount = DefaultFileWorkerCount();
    FilesBeforeFileWorkers = DefaultFilesBeforeFileWorkers;
    const char* workers = std::getenv("VESPRA_FILE_WORKERS");
    if (workers == nullptr) return;
    FileWorkerCount = std::atoi(workers);
    FilesBeforeFileWorkers = 0;
}

}  // namespace

void JobFixture::SetUp() {
    ResetJobState();
    JobWindow = &display;
    UseFileWorkersUnderTest();
}

void JobFixture::TearDown() {
    ResetJobState();
    JobWindow = nullptr;
    FileWorkerCount = DefaultFileWorkerCount();
    FilesBeforeFileWorkers = DefaultFilesBeforeFileWorkers;
    BeforeFileThreadStarts = nullptr;
}

void JobFixture::Target(const std::string& path) {
    if (path.size() >= platform::PathCapacity) throw std::length_error("target too long");
    std::memcpy(TargetPath, path.c_str(), path.size() + 1);
}

std::uint32_t JobFixture::MeasureTarget() {
    MeasurePass = 1;
    TotalSize = 0;
    WalkTarget(0);
    return TotalSize;
}

void JobFixture::TransformTarget() {
    MeasurePass = 0;
    BlockCount = 0;
    WalkTarget(0);
}

}  // namespace fixture
