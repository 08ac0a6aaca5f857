#pragma once

// What the transform pass of a job left undone, counted as it goes in fixed storage, and the
// completion text that tells it. Left alone by design, and so not counted: names beginning
// with ".", symbolic links, devices, FIFOs and sockets met in a folder, and the second name of
// a file with several hard links.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/path_limits.h"

inline constexpr std::size_t PartlyDoneNamed = 10;

struct LeftUndone {
    // Could not be opened for exclusive writing (in use elsewhere, read-only, no right, gone
    // since it was listed), or their path would not fit TargetPath.
    std::uint32_t refusedFiles = 0;
    // Could not be listed, or their pattern would not fit TargetPath.
    std::uint32_t unlistedFolders = 0;
    // A read or a write failed, so the transform ended before the file's end.
    std::uint32_t partlyDoneFiles = 0;
    // The first of them.
    char partlyDone[PartlyDoneNamed][platform::PathCapacity] = {};
};

extern LeftUndone Undone;

void ForgetLeftUndone();

// Each counts only in the transform pass.
void NoteRefusedFile();
void NoteUnlistedFolder();
// The file TargetPath names.
void NotePartlyDoneFile();

// "Кодировка закончена!" alone when nothing was left undone; otherwise that line and below it
// what was, naming the files left partly transformed. UTF-8.
std::string CompletionText();
