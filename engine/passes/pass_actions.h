#pragma once

// The pass actions, the passes' level (engine/passes/) of one path, above the open file's
// transform (file_transform.h).

#include <cstddef>
#include <cstdint>

#include "engine/passes/block_pass.h"
#include "engine/passes/job_settings.h"
#include "platform/exclusive_file.h"
#include "platform/path_attributes.h"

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

// Whether TargetPath names a file met inside a folder, for TransformFile and AddFileSize: a
// symbolic link there is never opened through, so nothing outside the chosen folder is touched.
// The walk tells its actions so itself, from each of its threads.
extern bool TargetInsideFolder;

// Set by the walk while TargetPath names a file target its job's plan holds: that file is the
// one opened, whatever the path leads to now.
extern const platform::HeldTarget* HeldFileTarget;

// The password file of the job, by identity, which the plan found outside its targets: under
// any other name met inside them (a link) it is left alone and named. All zero: none.
extern platform::NodeIdentity PasswordFileIdentity;

// Forgets what the current pass has met and the write limits the last pass looked up, so that
// each file is handled once per pass; the walk calls it as a pass starts.
void ForgetPassState();
