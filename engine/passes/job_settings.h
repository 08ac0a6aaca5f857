#pragma once

// How a job does its work, beside the job's own state: the threads it may use, how it splits a
// large file, who hears of each file measured, and the hooks of the tests. A job is given one
// value and passes it along; nothing here is kept between jobs. It stands with the passes
// (engine/passes/), which alone read it and count its default threads.

#include <cstdint>

#include "platform/exclusive_file.h"

// Told of every file the measuring pass looks at, from whichever thread measured it, with why
// it would be left alone (Refusal::None: it would be changed) and, for a file it would change,
// its whole length.
using MeasureListener = void (*)(const char* path, platform::Refusal why, std::uint64_t length);

// Told of every file the transform pass opened, once it is done with it, with its length and
// whether it was changed whole; also of one the measuring pass counted that the transform pass
// then left alone, as not changed; from whichever thread handled it.
using TransformListener = void (*)(const char* path, std::uint64_t length, bool changedWhole);

// As many as the processors the process may run on, at most 8.
int DefaultFileWorkerCount();

struct JobSettings {
    // Threads for the files of a folder. With 1 the walk's own thread handles every file, as it
    // does a single file target.
    int fileWorkers = DefaultFileWorkerCount();
    // The walk's thread handles the first files of a pass itself: a folder of a few files is not
    // worth starting threads for, and is handled exactly as a single thread would.
    int filesBeforeFileWorkers = 32;
    // A file at least splitFilesFrom bytes long is split, when the job may use more than one
    // thread, into ranges of at most rangeBytes, whole blocks long. Ranges as long as this keep
    // each thread reading ahead far enough once the file is out of the cache.
    std::uint64_t splitFilesFrom = 32ULL << 20;
    std::uint64_t rangeBytes = 32ULL << 20;
    // Whether such a file, when it is in the cache and the job has more than four threads, is
    // changed through a mapping of its own on each of its threads; otherwise through each
    // thread's window, on up to four of them. Its threads are at most the processors the job
    // may run on.
    bool mapCachedFiles = true;
    // Whether the walk enters no sub-folder on another file system than the folder it was
    // started on (a mount point below it, another drive mounted in a folder): such a folder is
    // left out, like a name beginning with ".".
    bool stayOnFileSystem = false;
    // Null: no one is told.
    MeasureListener measureListener = nullptr;
    TransformListener transformListener = nullptr;
    // The measuring pass opens every file, as only the open tells a file in use elsewhere or
    // one whose lease is not the user's: for a job that measures only, to say what it would
    // leave alone. Otherwise it looks at the files of a folder on the walk's own thread without
    // opening them, and the transform pass counts on the bar those it then leaves alone.
    bool openToMeasure = false;
    // Called before each file thread is started; a test makes it throw, as the system does when
    // it can start no more threads.
    void (*beforeFileThreadStarts)() = nullptr;
};
