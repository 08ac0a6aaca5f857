#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/job_settings.h"
#include "platform/exclusive_file.h"

// Combines length bytes (1 to BlockSize) with Key in place, the key starting again at the
// block's first byte, and steps the progress bar every BlocksPerStep blocks. The blocks are
// counted 64 at a time and the rest at the end of the file being transformed, whose key
// pattern is looked up once.
void XorBlock(unsigned char* buffer, std::uint32_t length);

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

// The blocks of the file this thread has open, from its position (or its range's start) on,
// each read, changed by the action and written back over itself.
using BlockAction = void (*)(unsigned char* buffer, std::uint32_t length);
void TransformBlocks(BlockAction action);
// Combines a block with Key as XorBlock does, without stepping the bar: giving back.
void GiveBackBlock(unsigned char* buffer, std::uint32_t length);
// Adds the blocks this thread has not yet counted to the shared count, as a file's end does.
void CountFileBlocks();

// Builds the block pattern of the current Key, so that threads which share it only read it.
void PrepareKeyPattern();

// Set by the walk while TargetPath names a file it met inside a folder: a symbolic link there
// is never opened through, so nothing outside the chosen folder is touched.
extern bool TargetInsideFolder;

// Forgets which files with several hard links the current pass has already handled, so that
// each is handled once per pass, and the write limits the last pass looked up; the walk calls
// it as a pass starts.
void ForgetLinkedFiles();
