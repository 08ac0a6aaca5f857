#pragma once

// The passes' file threads (engine/passes/), which walk. The walk's own thread walks as a single
// thread would; once it has met the first files of a pass it starts the others. Whenever one of
// them has nothing to do, a thread that meets a sub-folder hands it over rather than entering
// it, and one that meets files hands over the next few at once, so that a large flat folder is
// shared too. Each thread lists folders and opens files beside the folder it lists: nothing is
// handed over per file, and no thread feeds the others.

#include <string>
#include <vector>

#include "engine/passes/job_settings.h"
#include "platform/enumeration.h"

// Work one thread hands to another: a sub-folder to walk, by its pattern, beside the folder it
// was met in; or a few files of one folder, by name, beside that folder. The folder is held for
// the work and let go once it is done.
struct HandedWork {
    platform::HeldFolder folder = nullptr;
    // A sub-folder's pattern; for files, their folder's path and separator.
    std::string path;
    int depth = 0;
    std::vector<std::string> files;
};
using WalkHandedWork = void (*)(HandedWork& work);

// For one pass, on settings.fileWorkers threads, the walk's own among them. The walk's thread
// alone calls Start and Finish. When no thread can be started, none runs and the walk does
// every file itself.
void StartFileWorkers(const JobSettings& settings, WalkHandedWork walk);
bool FileWorkersRunning();
// Whether a thread waits for work, which is then worth handing over.
bool FileWorkerWaits();
void HandOver(HandedWork work);
// Whether a thread's file failed, which begins no further file on any.
bool FileWorkersFailed();
// The walk's own thread takes handed work too until none is left and every thread is idle; then
// the threads end. After a stop, work handed over is no longer begun. Rethrows what a thread's
// file failed with.
void FinishFileWorkers();

// As many as the processors the process may run on, at most 8.
int DefaultFileWorkerCount();
