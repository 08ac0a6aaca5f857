#pragma once

// The records in the state folder, as a job or a recovery finds them: which files other jobs
// left partly done, or have in work now. A job leaves every such file alone, since a second
// transform over a file in several regions can never be mended.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/work_record_layout.h"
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

// Looked up as a job starts, and kept for it.
void LoadRecordedFiles();
// Whether the file just opened is one the records loaded name.
bool IsRecordedFile(const platform::ExclusiveFile& file);
