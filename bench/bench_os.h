#pragma once

// What the benchmark asks of the operating system itself, one source per system: the loops
// the engine is measured against and the peak memory of a job in a fresh process.

#include <string>
#include <vector>

// The limit: the file rewritten in place in chunks of one mebibyte.
void RewriteInChunks(const std::string& path);

// Read, move back and write for every block, each a system call of its own.
void RewritePerBlock(const std::string& path);

// What a job over many files cannot beat: open, read, rewrite and close each file once.
void MinimalLoop(const std::vector<std::string>& paths);

// The program starts itself again with this argument and a pattern to run one job.
inline constexpr const char* PeakOfJobArgument = "--peak-of-job";

// Peak resident memory of a whole job over the pattern, in KiB, in a fresh process; -1 if it
// could not be measured.
long PeakKibOfJobOver(const std::string& pattern);

// What that fresh process returns once its job is done.
int PeakOfJobExitCode();
