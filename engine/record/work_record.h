#pragma once

// The record a job keeps of the files it has in work (see work_record_layout.h), so that a file
// its process leaves in several regions, killed or failing, can be finished or given back by a
// recovery. Written through the record's shared mapping only: no system call per window or
// block. A job whose record cannot be made runs as before, without one.

#include <cstdint>

#include "engine/passes/file_transform.h"
#include "engine/left_undone.h"
#include "engine/record/work_record_layout.h"
#include "platform/exclusive_file.h"

struct RangesDone;

// As the transform pass of a job begins, and as the job ends: removed then, unless a file was
// left partly done, when it stays for a recovery. Ending is safe from another thread once no file
// is in work.
void BeginWorkRecord();
void EndWorkRecord();

// One file's entry in the record, taken by the thread that opened the file; null where the job
// keeps no record.
struct FileInRecord;
FileInRecord* RecordFileInWork(const platform::ExclusiveFile& file, const char* path);

// Done with the file: its entry is freed when the file is done whole or given back whole;
// otherwise kept, the file left partly done, with why (the give-back failed, or the system let
// another program in before the file was done, and something of it is still encoded; letIn is
// that program, or null), and the regions it tells are returned.
EncodedRegions EndFileRecord(FileInRecord* file, FileOutcome outcome,
                             const platform::OtherProgram* letIn);

// The whole file on this thread, as one part; the ranges of a file, each thread in a part of its
// own. JoinRanges is false when the file has no part left for this thread, which then takes no
// range.
void RecordWholeFile(FileInRecord* file);
bool JoinRanges(FileInRecord* file);
void LeaveRecord();

// Holds the file's ranges against other threads from the moment one is taken until its part
// tells it, so that the record never shows a later range taken before an earlier one.
class RangeTaking {
  public:
    explicit RangeTaking(FileInRecord* file);
    ~RangeTaking();
    RangeTaking(const RangeTaking&) = delete;
    RangeTaking& operator=(const RangeTaking&) = delete;
    void Took(std::uint64_t from, std::uint64_t to);

  private:
    FileInRecord* file_;
};

// Giving back after the transform ended early: the written parts become the entry's extents,
// each given back, from to to, on a part of its own. GiveBackRecorded is false when the extent
// could not be given back whole; an extent for which no part is left is not given back at all.
void RecordGivingBack(FileInRecord* file, const RangesDone& done);
bool GiveBackRecorded(FileInRecord* file, int extent, std::uint64_t from, std::uint64_t to);
// The same for a whole file: what its writes reached is the one extent.
bool GiveBackWholeFileRecorded(FileInRecord* file);

// Called for every block of this thread's part, just before it is changed: a window's check
// values. The block is the next one of the part; it may not span a window.
void RecordBlock(const unsigned char* block, std::uint32_t length);
// This thread's part has its bytes up to end in the file, changed; a new window begins there.
void RecordWrittenTo(std::uint64_t end);
