#pragma once

// What the transform pass of a job left undone, counted as it goes in fixed storage, and the
// completion text that tells it. Left alone by design, and so not counted: names beginning
// with ".", symbolic links, devices, FIFOs and sockets met in a folder, and the second name of
// a file with several hard links.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/record/work_record.h"
#include "platform/enumeration.h"
#include "platform/exclusive_file.h"
#include "platform/path_limits.h"

// The user must be able to find every file a job did not do, without running the job again
// (which would flip back the files it did): the first few are named, the rest counted.
inline constexpr std::size_t FilesNamed = 10;

struct NamedFiles {
    std::uint32_t count = 0;
    char paths[FilesNamed][platform::PathCapacity] = {};
    EncodedRegions regions[FilesNamed] = {};
};

// Folders are named as files are, each with why it could not be listed. The path of one too
// deep to be listed is longer than TargetPath holds, by its own name at most.
struct NamedFolders {
    std::uint32_t count = 0;
    char paths[FilesNamed][platform::PathCapacity + platform::NameCapacity] = {};
    platform::Unlisted why[FilesNamed] = {};
};

struct LeftUndone {
    // Files left as they were: not opened for exclusive writing (in use elsewhere, read-only,
    // no right, gone since they were listed), whose path would not fit TargetPath, or given
    // back whole.
    NamedFiles skipped;
    // Files left as they were because the user may write them but not read them.
    NamedFiles notReadable;
    // Folders that could not be listed or whose pattern would not fit TargetPath.
    NamedFolders unlisted;
    // Files left as they were, or given back, because their writes needed more room than the
    // disk or the process's limit gave.
    NamedFiles noRoom;
    // Files left partly transformed.
    NamedFiles partlyDone;
    // Files that another program opened before they were done, when the system let it in.
    NamedFiles openedElsewhere;
    // Files and folders left alone because the job had met them already, under another name
    // or in another place: a second transform would restore them.
    NamedFiles metTwice;
    // Programs left as they were because their file capabilities could not be put back after
    // the rewrite, which clears them: a program without them is broken.
    NamedFiles capabilitiesNotKept;
    // Files left alone because a record names them: an earlier job left them partly done, or a
    // running one has them in work.
    NamedFiles leftByEarlierJob;
};

extern LeftUndone Undone;

void ForgetLeftUndone();

// Each counts only in the transform pass, or in the measuring pass of a job that does nothing
// else, which so tells all the transform pass would. Safe from several threads.
void NoteSkippedFile(const char* path);
// A file left as it was, or given back: skipped, or told apart when its writes lacked room.
void NoteLeftAlone(const char* path, bool forWantOfRoom);
// A file the open refused, told apart by why where the user is to hear it: without room, or
// not readable; skipped otherwise.
void NoteRefusedFile(const char* path, platform::Refusal why);
void NoteUnlistedFolder(std::string_view path, platform::Unlisted why);
void NoteInMeasuringPass(bool measureOnly);
void NotePartlyDoneFile(const char* path, const EncodedRegions& regions = {});
void NoteOpenedElsewhereFile(const char* path, const EncodedRegions& regions = {});
void NoteLeftByEarlierJob(const char* path);
void NoteMetTwice(std::string_view path);

// Whether the job left any file or folder undone: what the completion text tells beyond its
// finished line.
bool AnythingLeftUndone();

// The lines of the completion text, so that every front end tells it from one table.
struct CompletionWords {
    const char* finished;
    const char* skipped;  // followed by the count
    const char* skippedReasons;
    const char* noRoom;       // followed by the count
    const char* notReadable;  // followed by the count
    const char* unlisted;     // followed by the count
    // After the name of a folder that could not be listed: why, by platform::Unlisted.
    const char* unlistedWhy[4];
    const char* partlyDone;           // followed by the count
    const char* openedElsewhere;      // followed by the count
    const char* andMore;              // followed by the count of files not named
    const char* leftByEarlierJob;     // followed by the count
    const char* metTwice;             // followed by the count
    const char* capabilitiesNotKept;  // followed by the count
    // Around the regions of a file left partly done: "(encoded: 0-157 MiB of 1 GiB)".
    const char* encodedRegions;
    const char* regionsOf;
    // Before the program the system let into a file: "; opened by cat (1234)".
    const char* openedBy;
};

extern const CompletionWords RussianCompletionWords;

// The finished line alone when nothing was left undone; otherwise that line and below it what
// was, naming the files skipped, the folders not listed and the files left partly transformed,
// each as ShownName shows it. UTF-8.
std::string CompletionText(const CompletionWords& words = RussianCompletionWords);
// What that text tells below its finished line; empty when nothing was left undone.
std::string LeftUndoneText(const CompletionWords& words);
