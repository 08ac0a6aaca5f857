#pragma once

// What the benchmark asks of the operating system itself, one source per system: the loops
// the engine is measured against, the copy limit, the cache and the peak memory of a job in a
// fresh process.

#include <string>
#include <vector>

// The file rewritten in place, ChunkSize bytes at a time, each chunk combined with the key.
void RewriteInChunks(const std::string& path);

// The in-place copy limit: dd if=path of=path bs=1M conv=notrunc, as a process of its own.
// False where it cannot be run.
bool CopyInPlaceWithDd(const std::string& path);

// What a job over many files cannot beat on one thread: open, read, combine with the key,
// write and close each file once. Files of up to 4 KiB.
void MinimalLoop(const std::vector<std::string>& paths);

// Writes the file's pending data and drops it from the system's cache, so that the next
// reading comes from the disk. False where that cannot be done.
bool EvictFromCache(const std::string& path);

// The program starts itself again with this argument and a pattern to run one job.
inline constexpr const char* PeakOfJobArgument = "--peak-of-job";

// Peak resident memory of a whole job over the pattern, in KiB, in a fresh process; -1 if it
// could not be measured.
long PeakKibOfJobOver(const std::string& pattern);

// Reports that process's own peak to the one that started it, as its exit code or on its
// output, once its job is done; returns its exit code.
int PeakOfJobExitCode();
