#include "engine/passes/pass_actions.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/passes/file_transform.h"
#include "engine/record/left_records.h"
#include "engine/record/work_record.h"
#include "platform/exclusive_file.h"
#include "platform/pause_point.h"

bool TargetInsideFolder = false;

namespace {

// Only files with several names are recorded, so the record stays empty on ordinary trees.
// Files of a folder are handled on several threads, which share it.
std::set<std::pair<std::uint64_t, std::uint64_t>> LinkedFilesSeen;
std::mutex LinkedFilesGuard;

// Each file is counted before it looks whether the process is ending, and the process says so
// before it looks at the count: it either waits for the file, or the file is never begun.
std::atomic<int> FilesInWork{0};
std::atomic<bool> ProcessEnding{false};

struct FileInWork {
    FileInWork() : processEnding((FilesInWork.fetch_add(1), ProcessEnding.load())) {}
    ~FileInWork() { FilesInWork.fetch_sub(1); }
    FileInWork(const FileInWork&) = delete;
    FileInWork& operator=(const FileInWork&) = delete;
    const bool processEnding;
};

bool SeenBefore(const platform::FileIdentity& identity) {
    if (identity.links <= 1) return false;
    std::lock_guard guard(LinkedFilesGuard);
    return !LinkedFilesSeen.emplace(identity.device, identity.index).second;
}

struct Told {
    const char* path;
    const JobSettings& settings;

    void Measured(platform::Refusal why, std::uint64_t length) const {
        if (MeasurePass != 0 && settings.measureListener != nullptr)
            settings.measureListener(path, why, length);
    }
};

void AddToTotal(std::uint64_t length) {
    std::atomic_ref<std::uint32_t>(TotalSize).fetch_add(static_cast<std::uint32_t>(length),
                                                        std::memory_order_relaxed);
    std::atomic_ref<std::uint64_t>(TotalLength).fetch_add(length, std::memory_order_relaxed);
}

// A file met in a folder is measured by a look, not opened, unless the settings ask for the
// open, which alone tells a file in use elsewhere: a dry run.
bool MeasuredByLook(const char* path, bool insideFolder, const JobSettings& settings,
                    platform::FileLook& look) {
    if (!insideFolder || settings.openToMeasure) return false;
    look = platform::LookBeside(path);
    return look.known;
}

// The measuring pass counted, by a look, a file the open then refuses: its blocks go to the bar
// as if done, so that the bar still fills once, at the end of the job. The listener hears of it
// as unchanged, so that it can tell those blocks from the ones done.
void CountWhatTheLookCounted(const char* path, bool insideFolder, const JobSettings& settings) {
    platform::FileLook look;
    if (!MeasuredByLook(path, insideFolder, settings, look)) return;
    if (look.refusal != platform::Refusal::None || SeenBefore(look.identity)) return;
    CountBlocksOf(look.length);
    CountFileBlocks();
    if (settings.transformListener != nullptr) settings.transformListener(path, look.length, false);
}

// False when the file is not to be handled: refused, or handled already under another name.
bool OpenTarget(platform::ExclusiveFile& file, const char* path, bool insideFolder,
                const JobSettings& settings) {
    const Told told{path, settings};
    auto links = insideFolder ? platform::LinkPolicy::Refuse : platform::LinkPolicy::Follow;
    const platform::Refusal refusal = file.Open(path, links);
    // Another thread handles the file under another of its names.
    if (refusal == platform::Refusal::OpenHere) return false;
    if (refusal != platform::Refusal::None) {
        // The measuring pass tells each refusal with its reason; the transform pass notes it.
        if (MeasurePass != 0) {
            told.Measured(refusal, 0);
        } else {
            NoteRefusedFile(path, refusal);
            CountWhatTheLookCounted(path, insideFolder, settings);
        }
        return false;
    }
    if (SeenBefore(file.Identity())) {
        file.Close();
        return false;
    }
    // Left partly done by an earlier job, or in work by another: a second transform over a file
    // in several regions could never be mended.
    if (IsRecordedFile(file, path)) {
        file.Close();
        NoteLeftByEarlierJob(path);
        if (MeasurePass == 0) CountWhatTheLookCounted(path, insideFolder, settings);
        return false;
    }
    told.Measured(platform::Refusal::None, file.Length());
    return true;
}

}  // namespace

void ForgetLinkedFiles() {
    std::lock_guard guard(LinkedFilesGuard);
    LinkedFilesSeen.clear();
    platform::ForgetWriteLimits();
}

void TransformFile() {
    TransformFileAt(TargetPath, TargetInsideFolder, JobSettings{});
}

void AddFileSize() {
    AddFileSizeOf(TargetPath, TargetInsideFolder, JobSettings{});
}

// A file ends the job done whole or as it was: a transform that ended early is given back.
void TransformFileAt(const char* path, bool insideFolder, const JobSettings& settings) {
    platform::PausePoint(platform::PausePlace::BeforeFile);
    const FileInWork inWork;
    if (inWork.processEnding) return;
    platform::ExclusiveFile file;
    if (!OpenTarget(file, path, insideFolder, settings)) return;
    const std::uint64_t length = file.Length();
    FileInRecord* record = RecordFileInWork(file, path);
    const FileOutcome outcome = TransformOpenFile(file, settings, record);
    if (settings.transformListener != nullptr) {
        settings.transformListener(path, length, outcome == FileOutcome::Done);
    }
    const bool letIn = file.Close() || file.state.shared.letIn.load(std::memory_order_relaxed);
    const platform::OtherProgram other =
        letIn ? platform::ProgramLetIn(file) : platform::OtherProgram{};
    const EncodedRegions left = EndFileRecord(record, outcome, letIn ? &other : nullptr);
    if (letIn) {
        NoteOpenedElsewhereFile(path, left);
    } else if (outcome == FileOutcome::PartlyDone) {
        NotePartlyDoneFile(path, left);
    } else if (outcome == FileOutcome::GivenBack) {
        NoteLeftAlone(path, file.state.shared.outOfRoom);
    }
}

void FinishFilesInWork() {
    ProcessEnding = true;
    StopRequested = 1;
    while (FilesInWork > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EndWorkRecord();
}

void AddFileSizeOf(const char* path, bool insideFolder, const JobSettings& settings) {
    platform::FileLook look;
    if (MeasuredByLook(path, insideFolder, settings, look)) {
        const Told told{path, settings};
        if (look.refusal != platform::Refusal::None) {
            told.Measured(look.refusal, 0);
        } else if (!SeenBefore(look.identity)) {
            told.Measured(platform::Refusal::None, look.length);
            AddToTotal(look.length);
        }
        return;
    }
    platform::ExclusiveFile file;
    if (!OpenTarget(file, path, insideFolder, settings)) return;
    AddToTotal(file.Length());
    file.Close();
}

void RunPassAction(const char* path, bool insideFolder, const JobSettings& settings) {
    if (MeasurePass != 0) {
        AddFileSizeOf(path, insideFolder, settings);
    } else {
        TransformFileAt(path, insideFolder, settings);
    }
}
