#include "engine/passes/walk.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/passes/file_workers.h"
#include "engine/passes/pass_actions.h"
#include "platform/enumeration.h"
#include "platform/folder_lock.h"
#include "platform/path_attributes.h"

namespace {

using platform::AllEntries;
using platform::FolderSuffix;

// By the whole ending: a file path that merely ends in "*" names that file, and cutting three
// characters off it would lead to another file or folder.
bool InFolderMode() {
    return platform::IsFolderPattern(TargetPath);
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

// The folder of a folder pattern, named as the plan names a folder: without its separator,
// unless that is all a root is.
std::string_view PatternFolder() {
    const std::size_t base = PatternBase();
    return std::string_view(TargetPath, base > 1 ? base - 1 : base);
}

int WalkLevel(int depth);

// Every folder below the target is held for this job while it is walked, so that another job
// never works in it at the same time; one held by another job is left alone, and named.
void WalkHeldFolder(std::size_t folderEnd, int depth) {
    TargetPath[folderEnd] = '\0';
    const platform::FolderLockResult held =
        platform::LockFolder(TargetPath, platform::FolderHold::Exclusive);
    if (held.heldByAnotherJob) NoteSkippedFile(TargetPath);
    TargetPath[folderEnd] = platform::PathSeparator;
    if (held.heldByAnotherJob) return;
    WalkLevel(depth + 1);
    platform::UnlockFolder(held.lock);
}

// The file system of the folder the walk was started on, when it is to stay there.
std::optional<std::uint64_t> StartFileSystem;

std::optional<std::uint64_t> FileSystemOf(const std::string& folder) {
    const platform::PathAttributes attributes = platform::AttributesOf(folder.c_str());
    if (!attributes.exists) return std::nullopt;
    return attributes.identity.device;
}

void NoteStartFileSystem(bool stayOnFileSystem) {
    StartFileSystem.reset();
    if (!stayOnFileSystem || !InFolderMode()) return;
    StartFileSystem = FileSystemOf(std::string(TargetPath, PatternBase()));
}

bool OnAnotherFileSystem(std::size_t base, const char* name) {
    if (!StartFileSystem) return false;
    // One that cannot be looked up is walked, and told as unlisted when it cannot be listed.
    const std::optional<std::uint64_t> fileSystem =
        FileSystemOf(std::string(TargetPath, base) + name);
    return fileSystem && fileSystem != StartFileSystem;
}

// A sub-folder whose name the system gave too long to hold, or whose pattern would not fit, is
// skipped like any folder that cannot be listed, and named: by the beginning of its name only,
// where that is all there is.
void NoteUnlistedEntry(const platform::DirEntry& entry) {
    const std::string path = std::string(TargetPath, PatternBase()) + entry.name;
    NoteUnlistedFolder(
        path, entry.nameTooLong ? platform::Unlisted::NameTooLong : platform::Unlisted::TooDeep);
}

void Descend(const platform::DirEntry& entry, int depth) {
    // A folder named by its bare path has no "*.*" to replace: cutting three characters there
    // would climb back into the folder above and hand it to the next pass.
    if (!InFolderMode()) return;
    const std::size_t base = PatternBase();
    if (!entry.nameTooLong && OnAnotherFileSystem(base, entry.name)) return;
    if (!entry.nameTooLong && WriteAt(base, entry.name, FolderSuffix)) {
        WalkHeldFolder(base + std::strlen(entry.name), depth);
        // Put back by offset rather than by looking for a separator, and after a stop too: the
        // next pass and the caller find TargetPath as it was.
        WriteAt(base, AllEntries);
    } else {
        NoteUnlistedEntry(entry);
    }
}

// The settings of the pass's job, whether it may hand files over, and how many it has met so far.
const JobSettings* Settings = nullptr;
bool MayHandOver = false;
int FilesMet = 0;

bool HandsOver() {
    if (FileWorkersRunning()) return true;
    if (!MayHandOver || ++FilesMet <= Settings->filesBeforeFileWorkers) return false;
    StartFileWorkers(*Settings);
    // Where no thread could be started, trying again for every file would find the same.
    MayHandOver = FileWorkersRunning();
    return MayHandOver;
}

void RunAction() {
    RunPassAction(TargetPath, TargetInsideFolder, *Settings);
}

void HandleFile(const platform::DirEntry& entry) {
    if (!InFolderMode()) {
        TargetInsideFolder = false;
        RunAction();
        return;
    }
    const std::size_t base = PatternBase();
    if (entry.nameTooLong || !WriteAt(base, entry.name)) {
        NoteSkippedFile(TargetPath);
    } else if (HandsOver()) {
        HandOverFile(TargetPath);
    } else {
        TargetInsideFolder = true;
        RunAction();
    }
    WriteAt(base, AllEntries);
}

// Devices, FIFOs and sockets are never opened: opening a FIFO waits for a writer, and opening
// a device can have effects. Met inside a folder they are left alone by design; named as the
// target, the user must hear that nothing was done.
void HandleSpecial() {
    if (!InFolderMode()) NoteSkippedFile(TargetPath);
}

int WalkLevel(int depth) {
    platform::DirEntry entry;
    auto links = depth == 0 ? platform::LinkPolicy::Follow : platform::LinkPolicy::Refuse;
    platform::Unlisted why = platform::Unlisted::OutOfReach;
    platform::FindHandle find = platform::FindFirst(TargetPath, links, entry, &why);
    if (find == platform::NoFind) {
        if (InFolderMode()) NoteUnlistedFolder(PatternFolder(), why);
        return 0;
    }
    do {
        if (StopRequested == 1) break;
        if (entry.name[0] == '.') continue;
        if (entry.isDirectory) {
            Descend(entry, depth);
        } else if (entry.isSpecial) {
            HandleSpecial();
        } else {
            HandleFile(entry);
        }
    } while (platform::FindNext(find, entry));
    platform::FindClose(find);
    return 0;
}

// The chosen folder is told to the platform with its separator kept, so that a root stays one.
void TellChosenFolder() {
    const std::size_t base = PatternBase();
    TargetPath[base] = '\0';
    platform::SetChosenFolder(TargetPath);
    WriteAt(base, AllEntries);
}

}  // namespace

bool WalkContinuesPass = false;

// The files of a folder may go to file workers; the pass ends only once they are all done.
int WalkTarget(int depth) {
    if (depth > 0) return WalkLevel(depth);
    const JobSettings defaults;
    return WalkTarget(defaults);
}

int WalkTarget(const JobSettings& settings) {
    Settings = &settings;
    NoteStartFileSystem(settings.stayOnFileSystem);
    if (!WalkContinuesPass) ForgetLinkedFiles();
    PrepareKeyPattern();
    if (InFolderMode()) TellChosenFolder();
    // A measuring pass that only looks at files is done where the walk is.
    MayHandOver =
        InFolderMode() && settings.fileWorkers > 1 && (MeasurePass == 0 || settings.openToMeasure);
    FilesMet = 0;
    WalkLevel(0);
    MayHandOver = false;
    FinishFileWorkers();
    return 0;
}
