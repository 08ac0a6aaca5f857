#include "engine/passes/walk.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/passes/file_workers.h"
#include "engine/passes/met_in_job.h"
#include "engine/passes/pass_actions.h"
#include "platform/enumeration.h"

namespace {

using platform::AllEntries;
using platform::FolderSuffix;

// The path the walk builds in place: TargetPath on the walk's own thread, and on each file
// thread a buffer of its own, in which it walks what it was handed.
thread_local char* ThreadsPath = nullptr;

char* WalkPath() {
    return ThreadsPath != nullptr ? ThreadsPath : TargetPath;
}

// By the whole ending: a file path that merely ends in "*" names that file, and cutting three
// characters off it would lead to another file or folder.
bool InFolderMode() {
    return platform::IsFolderPattern(WalkPath());
}

// Writes the pieces at offset `at` of the path, unless the result would not fit. The default
// is "" rather than {}, whose null data() memcpy must not be given even for no bytes.
bool WriteAt(std::size_t at, std::string_view first, std::string_view second = "") {
    if (at + first.size() + second.size() >= platform::PathCapacity) return false;
    char* path = WalkPath();
    std::memcpy(path + at, first.data(), first.size());
    std::memcpy(path + at + first.size(), second.data(), second.size());
    path[at + first.size() + second.size()] = '\0';
    return true;
}

// The offset just past the last separator of a folder pattern, where its "*.*" begins.
std::size_t PatternBase() {
    return std::strlen(WalkPath()) - AllEntries.size();
}

// The folder of a folder pattern, named as the plan names a folder: without its separator,
// unless that is all a root is.
std::string_view PatternFolder() {
    const std::size_t base = PatternBase();
    return std::string_view(WalkPath(), base > 1 ? base - 1 : base);
}

int WalkLevel(int depth);

// Where the walk starts: the target its job's plan holds, or, for a walk without a plan,
// TargetPath as it is looked up now.
const platform::HeldTarget* Start = nullptr;

// The file system of the folder the walk was started on, when it is to stay there.
std::optional<std::uint64_t> StartFileSystem;
bool StayOnFileSystem = false;

// Decided on the folder as it was opened for listing, never on its path looked up again: a
// folder swapped meanwhile is judged as what is listed. A folder on another file system under
// -x, or on one of the kernel's own, is left out like a name beginning with "."; one met before
// in this pass (a bind mount, a folder moved ahead of the walk) is left alone and named, and so
// is one another job holds. Every folder below the target is held for this job while it is
// walked, so that another job never works in it at the same time.
bool MayEnter(platform::FindHandle find, int depth) {
    const platform::ListedFolder listed = platform::ListedFolderOf(find);
    if (depth == 0) {
        StartFileSystem.reset();
        if (StayOnFileSystem) StartFileSystem = listed.identity.device;
        MeetOnce(listed.identity);
        return true;
    }
    if (StartFileSystem && listed.identity.device != *StartFileSystem) return false;
    if (listed.onPseudoFileSystem) return false;
    if (!MeetOnce(listed.identity)) {
        NoteMetTwice(PatternFolder());
        return false;
    }
    if (!platform::HoldListedFolder(find, platform::FolderHold::Exclusive)) {
        NoteSkippedFile(std::string(PatternFolder()).c_str());
        return false;
    }
    return true;
}

// A sub-folder whose name the system gave too long to hold, or whose pattern would not fit, is
// skipped like any folder that cannot be listed, and named: by the beginning of its name only,
// where that is all there is.
void NoteUnlistedEntry(const platform::DirEntry& entry) {
    const std::string path = std::string(WalkPath(), PatternBase()) + entry.name;
    NoteUnlistedFolder(
        path, entry.nameTooLong ? platform::Unlisted::NameTooLong : platform::Unlisted::TooDeep);
}

void Descend(const platform::DirEntry& entry, int depth) {
    // A folder named by its bare path has no "*.*" to replace: cutting three characters there
    // would climb back into the folder above and hand it to the next pass.
    if (!InFolderMode()) return;
    const std::size_t base = PatternBase();
    if (!entry.nameTooLong && WriteAt(base, entry.name, FolderSuffix)) {
        // A thread out of work walks it instead, beside this folder.
        if (FileWorkerWaits()) {
            HandOver({platform::HoldInnermostFolder(), WalkPath(), depth + 1, {}});
        } else {
            WalkLevel(depth + 1);
        }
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

void WalkHanded(HandedWork& work);

void StartThreadsOnceFilesMet() {
    // Only the walk's own thread starts them, and only it reads what decides so.
    if (ThreadsPath != nullptr || !MayHandOver || FileWorkersRunning()) return;
    if (++FilesMet <= Settings->filesBeforeFileWorkers) return;
    StartFileWorkers(*Settings, WalkHanded);
    // Where no thread could be started, trying again for every file would find the same.
    MayHandOver = FileWorkersRunning();
}

// The next few files of a folder, handed over at once to a thread out of work.
constexpr std::size_t FilesHandedAtOnce = 32;

struct FilesToHand {
    HandedWork work;

    void Add(const char* name, std::size_t base) {
        if (work.files.empty()) {
            work.folder = platform::HoldInnermostFolder();
            work.path.assign(WalkPath(), base);
        }
        work.files.emplace_back(name);
        if (work.files.size() >= FilesHandedAtOnce) Hand();
    }
    void Hand() {
        if (!work.files.empty()) HandOver(std::move(work));
        work = {};
    }
};

void HandleFile(const platform::DirEntry& entry, FilesToHand& toHand) {
    if (!InFolderMode()) {
        RunPassAction(WalkPath(), false, *Settings);
        return;
    }
    StartThreadsOnceFilesMet();
    const std::size_t base = PatternBase();
    // Only a file whose path fits is handed over; one that does not is named here.
    const bool fits = base + std::strlen(entry.name) < platform::PathCapacity;
    if (!entry.nameTooLong && fits && (!toHand.work.files.empty() || FileWorkerWaits())) {
        toHand.Add(entry.name, base);
        return;
    }
    if (entry.nameTooLong || !WriteAt(base, entry.name)) {
        NoteSkippedFile(WalkPath());
    } else {
        // Told, not set: the file threads of a folder run this at once.
        RunPassAction(WalkPath(), true, *Settings);
    }
    WriteAt(base, AllEntries);
}

// Devices, FIFOs and sockets are never opened: opening a FIFO waits for a writer, and opening
// a device can have effects. Met inside a folder they are left alone by design; named as the
// target, the user must hear that nothing was done.
void HandleSpecial() {
    if (!InFolderMode()) NoteSkippedFile(WalkPath());
}

void HandleEntry(const platform::DirEntry& entry, int depth, FilesToHand& toHand) {
    if (entry.name[0] == '.') return;
    if (entry.isDirectory) {
        Descend(entry, depth);
    } else if (entry.isSpecial) {
        HandleSpecial();
    } else {
        HandleFile(entry, toHand);
    }
}

// A file target the plan holds is the file opened then, told by its attributes; its name is
// the last of TargetPath's, for the dot-name rule.
void HandleHeldFile() {
    platform::DirEntry entry;
    const std::string_view path(TargetPath);
    const std::size_t cut = path.find_last_of(platform::PathSeparator);
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (name.empty() || name.size() >= sizeof entry.name) return;
    std::memcpy(entry.name, name.data(), name.size());
    entry.isSpecial = Start->attributes.isSpecial;
    HeldFileTarget = Start;
    FilesToHand none;
    HandleEntry(entry, 0, none);
    HeldFileTarget = nullptr;
}

platform::FindHandle FindFirstAt(int depth, platform::DirEntry& entry, platform::Unlisted& why) {
    if (depth == 0 && Start != nullptr) return platform::FindFirst(*Start, TargetPath, entry, &why);
    auto links = depth == 0 ? platform::LinkPolicy::Follow : platform::LinkPolicy::Refuse;
    return platform::FindFirst(WalkPath(), links, entry, &why);
}

int WalkLevel(int depth) {
    if (depth == 0 && Start != nullptr && !InFolderMode()) {
        HandleHeldFile();
        return 0;
    }
    platform::DirEntry entry;
    platform::Unlisted why = platform::Unlisted::OutOfReach;
    platform::FindHandle find = FindFirstAt(depth, entry, why);
    if (find == platform::NoFind) {
        if (InFolderMode()) NoteUnlistedFolder(PatternFolder(), why);
        return 0;
    }
    if (InFolderMode() && !MayEnter(find, depth)) {
        platform::FindClose(find);
        return 0;
    }
    FilesToHand toHand;
    do {
        if (StopRequested == 1 || FileWorkersFailed()) break;
        HandleEntry(entry, depth, toHand);
    } while (platform::FindNext(find, entry));
    toHand.Hand();
    platform::FindClose(find);
    return 0;
}

// On a file thread: a sub-folder walked as the thread that met it would have, beside the folder
// it was met in; or files opened beside theirs.
void WalkHanded(HandedWork& work) {
    thread_local char path[platform::PathCapacity];
    ThreadsPath = path;
    platform::OpenBeside(work.folder);
    if (work.files.empty()) {
        std::memcpy(path, work.path.c_str(), work.path.size() + 1);
        WalkLevel(work.depth);
    } else {
        for (const std::string& name : work.files) {
            if (StopRequested == 1 || FileWorkersFailed()) break;
            std::memcpy(path, work.path.data(), work.path.size());
            std::memcpy(path + work.path.size(), name.c_str(), name.size() + 1);
            RunPassAction(path, true, *Settings);
        }
    }
    platform::OpenBeside(nullptr);
    ThreadsPath = nullptr;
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

int WalkTarget(const JobSettings& settings, const platform::HeldTarget* start) {
    Settings = &settings;
    Start = start;
    StayOnFileSystem = settings.stayOnFileSystem;
    if (!WalkContinuesPass) ForgetPassState();
    PrepareKeyPattern();
    if (InFolderMode()) TellChosenFolder();
    MayHandOver = InFolderMode() && settings.fileWorkers > 1;
    FilesMet = 0;
    WalkLevel(0);
    FinishFileWorkers();
    MayHandOver = false;
    Start = nullptr;
    return 0;
}
