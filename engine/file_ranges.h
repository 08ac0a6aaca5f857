#pragma once

// One large file is transformed in ranges on up to four threads at once, each through a window
// of its own over the one descriptor the opening thread holds: a single thread reaches about
// nine tenths of what an in-place copy does on a file in the page cache, a few reach nearly
// twice as much, and more gain nothing (writes to one file queue on its inode). Ranges are whole
// blocks long, so every range starts the key afresh just where the file's own blocks do.
//
// On a folder's file threads, a thread that takes a large file lends its ranges to the file
// threads that find no file to take, so a pass never has more threads than its file threads;
// elsewhere the opening thread starts the helpers it needs for the file and ends them with it.

#include <cstdint>

#include "engine/job_settings.h"
#include "platform/exclusive_file.h"

inline constexpr int MostRangeThreads = 4;

// A file is split as the settings say into ranges whole blocks long: sixteen at least, so that
// threads that start late or go slower still share the work.
enum class FileOutcome { Done, GivenBack, PartlyDone };

bool SplitsIntoRanges(const platform::ExclusiveFile& file, const JobSettings& settings);

// Transforms the file this thread has open in ranges. It ends done whole or given back over
// every range written, as on one thread: a failure on any range, or another program asking for
// the file, ends all; the bar steps as for one thread.
FileOutcome TransformInRanges(platform::ExclusiveFile& file, const JobSettings& settings);

// For a folder's file threads. MarkAsFileThread makes this thread's large files lent to the
// others; HelpWithLentRanges transforms ranges another file thread lends, if any, and tells
// whether it found some.
void MarkAsFileThread();
bool HelpWithLentRanges();
