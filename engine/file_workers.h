#pragma once

// The files of a folder are handled on a few threads while the walk goes on in its own: it
// hands each file over through a small fixed ring of paths and waits while the ring is full,
// so that nothing grows with the number of files. A file is handled by one thread only. The
// hand-off takes no lock: a thread takes a file with one compare-and-swap, and threads sleep
// only when there is nothing for them to do for a while.

// Threads for the files of a folder: as many as the machine has cores, at most 8. With 1 the
// walk's own thread handles every file, as it does a single file target.
extern int FileWorkerCount;
int DefaultFileWorkerCount();

// The walk's thread handles the first files of a pass itself: a folder of a few files is not
// worth starting threads for, and is handled exactly as a single thread would.
extern int FilesBeforeFileWorkers;
inline constexpr int DefaultFilesBeforeFileWorkers = 32;

// For one pass over a folder. The walk's thread alone calls these.
// When no thread can be started, none runs and the walk handles the pass's files itself.
void StartFileWorkers();
bool FileWorkersRunning();
// The file path names, inside the folder being enumerated innermost; waits while the ring is
// full. After a stop a file handed over is no longer begun.
void HandOverFile(const char* path);
// Returns once every file handed over has been handled, or left alone after a stop, and the
// threads have ended. Rethrows what a thread's file failed with, which begins no further file.
void FinishFileWorkers();

// Called before each file thread is started; a test makes it throw, as the system does when it
// can start no more threads.
extern void (*BeforeFileThreadStarts)();
