#include "engine/walk.h"

#include <cstring>
#include <string_view>

#include "engine/file_workers.h"
#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/transform.h"
#include "platform/enumeration.h"

namespace {

constexpr std::string_view AllEntries = "*.*";
constexpr char FolderSuffix[] = {platform::PathSeparator, '*', '.', '*', '\0'};

bool InFolderMode() {
    std::size_t length = std::strlen(TargetPath);
    return length > 0 && TargetPath[length - 1] == '*';
}

// Writes the pieces at offset `at` of TargetPath, unless the result would not fit. The default
// is "" rather than {}, whose null data() memcpy must not be given even for no bytes.
bool WriteAt(std::size_t at, std::string_view first, std::string_view second = "") {
    if (at + first.size() + second.size() >= platform::PathCapacity) return false;
    std::memcpy(TargetPath + at, first.data(), first.size());
    std::memcpy(TargetPath + at + first.size(), second.data(), second.size());
    TargetPath[at + first.size() + second.size()] = '\0';
    return true;
}

// The offset just past the last separator of a folder pattern, where its "*.*" begins.
std::size_t PatternBase() {
    return std::strlen(TargetPath) - AllEntries.size();
}

void ClimbBack() {
    auto position = static_cast<std::ptrdiff_t>(std::strlen(TargetPath)) - 5;
    while (position >= 0 && TargetPath[position] != platform::PathSeparator) --position;
    WriteAt(static_cast<std::size_t>(position + 1), AllEntries);
}

int WalkLevel(int depth);

void Descend(const char* name, int depth) {
    // A folder named by its bare path has no "*.*" to replace: cutting three characters there
    // would climb back into the folder above and hand it to the next pass.
    if (!InFolderMode()) return;
    // A sub-folder whose pattern would not fit is skipped like any folder that cannot be listed.
    if (WriteAt(PatternBase(), name, FolderSuffix)) {
        WalkLevel(depth + 1);
    } else {
        NoteUnlistedFolder();
    }
}

// Whether the pass may hand files over, and how many it has met so far.
bool MayHandOver = false;
int FilesMet = 0;

bool HandsOver() {
    if (FileWorkersRunning()) return true;
    if (!MayHandOver || ++FilesMet <= FilesBeforeFileWorkers) return false;
    StartFileWorkers();
    // Where no thread could be started, trying again for every file would find the same.
    MayHandOver = FileWorkersRunning();
    return MayHandOver;
}

void RunAction() {
    RunPassAction(TargetPath, TargetInsideFolder);
}

void HandleFile(const char* name) {
    if (!InFolderMode()) {
        TargetInsideFolder = false;
        RunAction();
        return;
    }
    std::size_t base = PatternBase();
    if (!WriteAt(base, name)) {
        NoteSkippedFile(TargetPath);
    } else if (HandsOver()) {
        HandOverFile(TargetPath);
    } else {
        TargetInsideFolder = true;
        RunAction();
    }
    WriteAt(base, AllEntries);
}

int WalkLevel(int depth) {
    platform::DirEntry entry;
    auto links = depth == 0 ? platform::LinkPolicy::Follow : platform::LinkPolicy::Refuse;
    platform::FindHandle find = platform::FindFirst(TargetPath, links, entry);
    if (find == platform::NoFind) {
        if (InFolderMode()) NoteUnlistedFolder();
        if (depth >= 1) ClimbBack();
        return 0;
    }
    do {
        if (StopRequested == 1) {
            platform::FindClose(find);
            return 0;
        }
        if (entry.name[0] == '.') continue;
        if (entry.isDirectory) {
            Descend(entry.name, depth);
        } else if (!entry.isSpecial) {
            HandleFile(entry.name);
        }
    } while (platform::FindNext(find, entry));
    if (depth >= 1) ClimbBack();
    platform::FindClose(find);
    return 0;
}

}  // namespace

// The files of a folder may go to file workers; the pass ends only once they are all done.
int WalkTarget(int depth) {
    if (depth > 0) return WalkLevel(depth);
    ForgetLinkedFiles();
    PrepareKeyPattern();
    MayHandOver = InFolderMode() && FileWorkerCount > 1;
    FilesMet = 0;
    WalkLevel(0);
    MayHandOver = false;
    FinishFileWorkers();
    return 0;
}
