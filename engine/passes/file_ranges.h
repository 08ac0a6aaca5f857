#pragma once

// The ranges of one large file transformed on several threads at once: the level of the passes
// (engine/passes/) between the open file's transform and the block passes. Through each thread's
// window over the one descriptor the opening thread holds, up to four threads: a single thread
// reaches about nine tenths of what an in-place copy does on a file in the page cache, a few
// reach nearly twice as much, and more gain nothing (writes to one file queue on its inode).
// Through a mapping of the file on each thread, which no such lock holds back, up to all the
// job's threads. Ranges are whole blocks long, so every range starts the key afresh just where the
// file's own blocks do.
//
// On a folder's file threads, a thread that takes a large file lends its ranges to the file
// threads that find no file to take, so a pass never has more threads than its file threads;
// elsewhere the opening thread starts the helpers it needs for the file and ends them with it.
//
// It schedules ranges only: each is done, and what was written is given back, by the block pass
// below it, as the caller says.

#include <array>
#include <cstdint>

#include "engine/record/work_record_layout.h"
#include "platform/exclusive_file.h"
#include "platform/file_mapping.h"

struct FileInRecord;

inline constexpr int MostWindowedRangeThreads = 4;
inline constexpr int MostMappedRangeThreads = 8;
// Sixteen ranges at least, so that threads that start late or go slower still share the work.
inline constexpr std::uint64_t LeastRanges = 16;

// A part of the file, from its first byte to the byte after its last: the record's own span, so
// that the parts written go into the record as they are.
using Extent = work_record::Span;

// What the ranges of a file came to: done whole, or ended early with these parts written.
struct RangesDone {
    bool whole = true;
    int writtenCount = 0;
    std::array<Extent, MostMappedRangeThreads + 1> written{};
};

// How a file's ranges are done: each through a mapping of its own (mapped), or else through
// each thread's window; on up to threads threads, in ranges of at most rangeBytes.
struct RangePlan {
    platform::ExclusiveFile* file = nullptr;
    bool mapped = false;
    int threads = 1;
    std::uint64_t rangeBytes = 0;
    // The file's entry in the job's record, where it keeps one: each thread tells its ranges.
    FileInRecord* record = nullptr;
};

// Transforms the file this thread has open in ranges. A failure on any range, or another program
// asking for the file, ends all; the bar steps as for one thread.
RangesDone RunRangePlan(const RangePlan& plan);

// For a folder's file threads. MarkAsFileThread makes this thread's large files lent to the
// others; HelpWithLentRanges transforms ranges another file thread lends, if any, and tells
// whether it found some.
void MarkAsFileThread();
bool HelpWithLentRanges();
