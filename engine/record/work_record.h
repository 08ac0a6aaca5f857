#pragma once

// The record a job keeps of the files it has in work (engine/record/; see work_record_layout.h), so
// that a file its process leaves in several regions, killed or failing, can be finished or given
// back by a recovery. Written through the record's shared mapping only: no system call per window
// or block. No record, no job: one whose record cannot be made does not begin. Bookkeeping alone:
// the passes tell it each step, and it calls nothing of them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/job_plan.h"
#include "engine/record/work_record_layout.h"
#include "platform/exclusive_file.h"
#include "platform/record_file.h"

// How a file's transform ended: done whole, given back whole, or left partly done.
enum class FileOutcome { Done, GivenBack, PartlyDone };

// Where a file left partly done is encoded, as the job's record tells: none where it keeps none.
inline constexpr std::size_t RegionsNamed = 10;
struct EncodedRegions {
    std::uint32_t count = 0;
    work_record::Span spans[RegionsNamed] = {};
    bool more = false;  // further spans not named
    std::uint64_t length = 0;
    // The program the system let into it, where the system told: process 0 where it did not.
    std::uint64_t letInProcess = 0;
    char letInProgram[work_record::ProgramNameBytes] = {};
};

// Why a job may not begin: its record cannot be made, for the system's reason, in the folder
// named; or a target's path is longer than an entry of the record takes.
struct RecordRefusal {
    platform::RecordFailure failure;
    // The room the record takes, which the folder's file system has not, for NoRoom.
    std::uint64_t bytes = 0;
    std::string pathTooLong;
    bool Refused() const { return failure.Failed() || !pathTooLong.empty(); }
};

// Made by a front end once the plan has its key and before it starts the job's worker, so that
// a job is refused before it begins, with every byte of its record's room taken and the key's
// verifier in it: then no byte of any file changes without the record. Room for as many files
// in work at once as the job may have: one for a job over files alone, a file for each of the
// folder's threads otherwise; it grows if the job needs more. Replaces one made before.
RecordRefusal PrepareWorkRecord(const JobPlan& plan, int fileWorkers);

// As the transform pass of a job begins: the record made for it, or (for a job no front end
// started) one made now with the job's Key; false where there is none, and then no file may be
// transformed. As the job ends: removed, unless a file was left partly done, when it stays for a
// recovery. Ending is safe from another thread once no file is in work.
bool BeginWorkRecord();
void EndWorkRecord();
// Whether the running job keeps a record: a file it cannot enter there is then left alone.
bool KeepsWorkRecord();

// One file's entry in the record, taken by the thread that opened the file; null where the job
// keeps no record, where the record has no room left for it and cannot grow, or where its path
// is longer than an entry takes: such a file must not be begun.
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

// Called for every block of this thread's part, just before it is changed: a window's check
// values. The block is the next one of the part; it may not span a window.
void RecordBlock(const unsigned char* block, std::uint32_t length);
// This thread's part has its bytes up to end in the file, changed; a new window begins there.
void RecordWrittenTo(std::uint64_t end);

// Giving back after the transform ended early: the parts written become the entry's extents.
void RecordGivingBack(FileInRecord* file, std::span<const work_record::Span> written);
// Each extent is then given back, from its first byte, on a part of its own, between these two
// steps. The first is false when no part is left for it: it is then not given back at all. The
// second empties the extent and frees the part when it was given back whole; otherwise the part
// stays, telling how far it got. Without a record, both do nothing.
bool BeginGivingBackExtent(FileInRecord* file, work_record::Span extent, std::uint32_t& slot);
void EndGivingBackExtent(FileInRecord* file, int extent, std::uint32_t slot, bool whole);
