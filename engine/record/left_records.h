#pragma once

// The records in the state folder, as a job or a recovery finds them (engine/record/, read
// through entries.h): which files other jobs
// left partly done, or have in work now. A job leaves every such file alone, since a second
// transform over a file in several regions can never be mended.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/record/entries.h"
#include "engine/record/work_record_layout.h"
#include "platform/exclusive_file.h"

struct RecordedFile {
    std::string path;  // UTF-8, as the job that left it had it
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint64_t length = 0;
    work_record::KeptWhy why = work_record::KeptWhy::None;
    std::string letInProgram;
    // Its job is still running: it is that job's to finish, not a recovery's.
    bool heldByRunningJob = false;
};

// One record of the state folder as it stood when read, and its entries in use, each with its
// place in the record. Empty of entries when it could not be read, and on Windows when a
// running job holds it.
struct RecordSeen {
    std::string path;
    bool heldByRunningJob = false;
    bool readable = false;
    work_record::Header header{};
    struct InUse {
        std::uint32_t slot = 0;
        work_record::Entry entry{};
    };
    std::vector<InUse> entries;
};

// Every record in the state folder but, unless asked for, those this process writes itself.
std::vector<RecordSeen> ReadRecords(bool withOwn = false);
// Whether the bytes hold a record of this layout, every entry included.
bool IsRecord(const unsigned char* bytes, std::size_t size);
RecordedFile RecordedFileOf(const work_record::Entry& entry, bool heldByRunningJob);

// Looked up as a job starts, and kept for it.
void LoadRecordedFiles();
// Whether the file just opened is one the records loaded name: by its device and index, or,
// where the system gives the job no identity of a file with one name (Windows), by its path.
bool IsRecordedFile(const platform::ExclusiveFile& file, const char* path);
bool IsRecordedFile(const platform::ExclusiveFile& file);
