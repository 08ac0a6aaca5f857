#pragma once

// What the benchmark asks of the operating system itself, one source per system: the loops
// the engine is measured against, the copy limit, the cache, other programs and the peak
// memory of a job in a fresh process.

#include <span>
#include <string>
#include <vector>

// The file rewritten in place, ChunkSize bytes at a time, each chunk combined with the key.
void RewriteInChunks(const std::string& path);

// The in-place copy limit, 1 MiB at a time with no XOR: dd if=path of=path bs=1M conv=notrunc,
// a process of its own, where there is dd; under Windows the same copy in this process.
bool CopyInPlace(const std::string& path);
// Which of the two CopyInPlace is.
extern const char* const CopyInPlaceName;

// What a job over many files cannot beat on one thread: open, read, combine with the key,
// write and close each file once. Files of up to 4 KiB.
void MinimalLoop(std::span<const std::string> paths);

// Writes the file's pending data and drops it from the system's cache, so that the next
// reading comes from the disk. False where that cannot be done.
bool EvictFromCache(const std::string& path);

// Runs a program, its output and errors thrown away; true if it ended with 0. False at once
// where the benchmark starts no programs.
bool RunQuietly(const std::vector<std::string>& arguments);

// What the program writes on its output and errors; empty where it cannot be run.
std::string OutputOf(const std::vector<std::string>& arguments);

// The peak resident memory, in KiB, of the process that runs the program, its own (VmHWM)
// and no parent's; -1 where it cannot be measured.
long PeakKibOfProgram(const std::vector<std::string>& arguments);

// The program starts itself again with this argument and a path to run one job.
inline constexpr const char* PeakOfJobArgument = "--peak-of-job";

// Peak resident memory of a whole job over the path, in KiB, in a fresh process; -1 if it
// could not be measured.
long PeakKibOfJobOver(const std::string& path);

// Reports that process's own peak to the one that started it, as its exit code or on its
// output, once its job is done; returns its exit code.
int PeakOfJobExitCode();
