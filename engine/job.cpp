/*
 * Defines the one set of global variables that describes a job, and the reset that readies them
 * for the next.
 */
#include "engine/job.h"

#include "engine/left_undone.h"

char TargetPath[platform::PathCapacity] = {};
std::string Key;
std::atomic<std::int32_t> StopRequested{0};
std::int32_t MeasurePass = 0;
std::uint32_t TotalSize = 0;
std::uint64_t TotalLength = 0;
std::int32_t BlocksPerStep = 1;
std::int32_t BlockCount = 0;
platform::ThreadHandle WorkerThread = nullptr;
JobDisplay* JobWindow = nullptr;

void ResetJobState() {
    TargetPath[0] = '\0';
    Key.clear();
    StopRequested = 0;
    MeasurePass = 0;
    TotalSize = 0;
    TotalLength = 0;
    BlocksPerStep = 1;
    BlockCount = 0;
    ForgetLeftUndone();
    // Released before the handle is overwritten, since the variable is cleared right after.
    platform::ReleaseThread(WorkerThread);
    WorkerThread = nullptr;
}
