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
    // Files that could not be opened for exclusive writing (in use elsewhere, read-only, no
    // right, gone since they were listed) or whose path would not fit TargetPath.
    std::uint32_t refusedFiles = 0;
    // Folders that could not be listed or whose pattern would not fit TargetPath.
    std::uint32_t unlistedFolders = 0;
    // Files whose transform ended early on a failed read or write, and the paths of the first.
    std::uint32_t partlyDoneFiles = 0;
    char partlyDone[PartlyDoneNamed][platform::PathCapacity] = {};
};

extern LeftUndone Undone;

void ForgetLeftUndone();

// Each counts only in the transform pass. Safe from several threads.
void NoteRefusedFile();
void NoteUnlistedFolder();
void NotePartlyDoneFile(const char* path);

// "Кодировка закончена!" alone when nothing was left undone; otherwise that line and below it
// what was, naming the files left partly transformed. UTF-8.
std::string CompletionText();
