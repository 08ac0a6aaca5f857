#pragma once

// The pass actions, the passes' level (engine/passes/) of one path, above the open file's
// transform (file_transform.h).

#include <cstddef>
#include <cstdint>

#include "engine/passes/block_pass.h"
#include "engine/passes/job_settings.h"
#include "platform/exclusive_file.h"

// The actions of the two passes, on the file TargetPath names. Both skip a file that cannot be
// opened for exclusive writing, so they see the same set of files; the transform counts it as
// skipped. A file whose transform ends early is given back (transformed once more over what
// was written) and counted as skipped; it is named partly done only when that fails too, or
// when the system let another program into it meanwhile.
void TransformFile();
void AddFileSize();

// The same on the file a path names, from any thread, as the job's settings say; insideFolder as
// TargetInsideFolder.
void TransformFileAt(const char* path, bool insideFolder, const JobSettings& settings);

// For a process that ends while a job may run, as one whose display has gone does: raises the
// stop, lets no further file begin, and returns once every file begun is done whole or as it
// was. Meant for std::atexit.
void FinishFilesInWork();
void AddFileSizeOf(const char* path, bool insideFolder, const JobSettings& settings);
// The action of the current pass on that file: AddFileSizeOf while MeasurePass is set, else
// TransformFileAt.
void RunPassAction(const char* path, bool insideFolder, const JobSettings& settings);

// Set by the walk while TargetPath names a file it met inside a folder: a symbolic link there
// is never opened through, so nothing outside the chosen folder is touched.
extern bool TargetInsideFolder;

// Forgets which files with several hard links the current pass has already handled, so that
// each is handled once per pass, and the write limits the last pass looked up; the walk calls
// it as a pass starts.
void ForgetLinkedFiles();
