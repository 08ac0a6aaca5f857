#pragma once

#include <cstddef>
#include <cstdint>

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

// The same on the file a path names, from any thread; insideFolder as TargetInsideFolder.
void TransformFileAt(const char* path, bool insideFolder);

// For a process that ends while a job may run, as one whose display has gone does: raises the
// stop, lets no further file begin, and returns once every file begun is done whole or as it
// was. Meant for std::atexit.
void FinishFilesInWork();
void AddFileSizeOf(const char* path, bool insideFolder);
// The action of the current pass on that file: AddFileSizeOf while MeasurePass is set, else
// TransformFileAt.
void RunPassAction(const char* path, bool insideFolder);

// Told of every file the measuring pass looks at, from whichever thread measured it, with why
// it would be left alone (Refusal::None: it would be changed) and, for a file it would change,
// its whole length. Null: no one is told.
using MeasureListener = void (*)(const char* path, platform::Refusal why, std::uint64_t length);
extern MeasureListener MeasuredFileListener;

// Told of every file the transform pass opened, once it is done with it, with its length and
// whether it was changed whole; from whichever thread handled it. Null: no one is told.
using TransformListener = void (*)(const char* path, std::uint64_t length, bool changedWhole);
extern TransformListener TransformedFileListener;

// The blocks of the file this thread has open, from its position (or its range's start) on,
// each read, changed by the action and written back over itself.
using BlockAction = void (*)(unsigned char* buffer, std::uint32_t length);
void TransformBlocks(platform::FileHandle file, BlockAction action);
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
