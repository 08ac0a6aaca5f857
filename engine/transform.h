#pragma once

#include <cstddef>
#include <cstdint>

// Combines length bytes (1 to BlockSize) with Key in place, the key starting again at the
// block's first byte, and steps the progress bar every BlocksPerStep blocks.
void XorBlock(unsigned char* buffer, std::uint32_t length);

// The actions of the two passes, on the file TargetPath names. Both skip, in silence, a file
// that cannot be opened for exclusive writing, so they see the same set of files.
void TransformFile();
void AddFileSize();

// The same on the file a path names, from any thread; insideFolder as TargetInsideFolder.
void TransformFileAt(const char* path, bool insideFolder);
void AddFileSizeOf(const char* path, bool insideFolder);
// The action of the current pass on that file: AddFileSizeOf while MeasurePass is set, else
// TransformFileAt.
void RunPassAction(const char* path, bool insideFolder);

// Builds the block pattern of the current Key, so that threads which share it only read it.
void PrepareKeyPattern();

// Set by the walk while TargetPath names a file it met inside a folder: a symbolic link there
// is never opened through, so nothing outside the chosen folder is touched.
extern bool TargetInsideFolder;

// Forgets which files with several hard links the current pass has already handled, so that
// each is handled once per pass; the walk calls it as a pass starts.
void ForgetLinkedFiles();
