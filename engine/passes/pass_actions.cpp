#include "engine/passes/pass_actions.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/passes/file_transform.h"
#include "engine/passes/met_in_job.h"
#include "engine/record/left_records.h"
#include "engine/record/work_record.h"
#include "platform/exclusive_file.h"
#include "platform/pause_point.h"

bool TargetInsideFolder = false;
const platform::HeldTarget* HeldFileTarget = nullptr;
platform::NodeIdentity PasswordFileIdentity;

namespace {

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

platform::NodeIdentity NodeOf(const platform::FileIdentity& identity) {
    return {identity.device, identity.index};
}

bool IsPasswordFile(const platform::FileIdentity& identity) {
    return identity.Known() && NodeOf(identity) == PasswordFileIdentity;
}

// A file to leave alone because the pass met it already, or because it is the password file.
// The measuring pass counts neither; the transform pass names both.
bool LeftAsMetBefore(const char* path, const platform::FileIdentity& identity) {
    if (IsPasswordFile(identity)) {
        NoteSkippedFile(path);
        return true;
    }
    if (MeetOnce(NodeOf(identity))) return false;
    NoteMetTwice(path);
    return true;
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

// The measuring pass looks for a file met before only among files with several names: the
// password file and second names are found so, and a file moved ahead of this pass would only
// count twice towards the bar, which the transform pass then leaves alone and names. A lock
// per file less, a twentieth of a job over many small files.
bool LookedAtBefore(const char* path, const platform::FileIdentity& identity) {
    return identity.links > 1 && LeftAsMetBefore(path, identity);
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
// as unchanged, so that it can tell those blocks from the ones done. A file the open refused
// is not yet met in this pass; one refused later, after the open, is.
enum class Met { NotYet, Already };
void CountWhatTheLookCounted(const char* path, bool insideFolder, const JobSettings& settings,
                             Met met) {
    platform::FileLook look;
    if (!MeasuredByLook(path, insideFolder, settings, look)) return;
    if (look.refusal != platform::Refusal::None || IsPasswordFile(look.identity)) return;
    if (met == Met::NotYet && look.identity.links > 1 && !MeetOnce(NodeOf(look.identity))) return;
    CountBlocksOf(look.length);
    CountFileBlocks();
    if (settings.transformListener != nullptr) settings.transformListener(path, look.length, false);
}

// A file target the plan holds is reopened from what it holds, and must be the file held: the
// path may lead elsewhere by now.
platform::Refusal OpenFile(platform::ExclusiveFile& file, const char* path,
                           platform::LinkPolicy links, bool insideFolder) {
    if (insideFolder || HeldFileTarget == nullptr) return file.Open(path, links);
    const platform::Refusal refusal =
        file.Open(platform::PathToReopen(*HeldFileTarget).c_str(), platform::LinkPolicy::Follow);
    if (refusal != platform::Refusal::None || !file.Identity().Known() ||
        NodeOf(file.Identity()) == HeldFileTarget->attributes.identity) {
        return refusal;
    }
    file.Close();
    return platform::Refusal::Unreachable;
}

// False when the file is not to be handled: refused, or handled already under another name.
bool OpenTarget(platform::ExclusiveFile& file, const char* path, bool insideFolder,
                const JobSettings& settings) {
    const Told told{path, settings};
    auto links = insideFolder ? platform::LinkPolicy::Refuse : platform::LinkPolicy::Follow;
    const platform::Refusal refusal = OpenFile(file, path, links, insideFolder);
    // Another thread handles the file under another of its names.
    if (refusal == platform::Refusal::OpenHere) {
        NoteMetTwice(path);
        return false;
    }
    if (refusal != platform::Refusal::None) {
        // The measuring pass tells each refusal with its reason; the transform pass notes it.
        if (MeasurePass != 0) {
            told.Measured(refusal, 0);
        } else {
            NoteRefusedFile(path, refusal);
            CountWhatTheLookCounted(path, insideFolder, settings, Met::NotYet);
        }
        return false;
    }
    if (LeftAsMetBefore(path, file.Identity())) {
        file.Close();
        return false;
    }
    // Left partly done by an earlier job, or in work by another: a second transform over a file
    // in several regions could never be mended.
    if (IsRecordedFile(file, path)) {
        file.Close();
        NoteLeftByEarlierJob(path);
        if (MeasurePass == 0) CountWhatTheLookCounted(path, insideFolder, settings, Met::Already);
        return false;
    }
    told.Measured(platform::Refusal::None, file.Length());
    return true;
}

}  // namespace

void ForgetPassState() {
    ForgetMetIdentities();
    platform::ForgetWriteLimits();
}

// Each call on its own, outside a walk, is a pass of its own: a second call on the same file
// transforms it again, which restores it.
void TransformFile() {
    ForgetPassState();
    TransformFileAt(TargetPath, TargetInsideFolder, JobSettings{});
}

void AddFileSize() {
    ForgetPassState();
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
    // No byte of a file changes that its job's record cannot tell of.
    if (record == nullptr && KeepsWorkRecord()) {
        file.Close();
        NoteSkippedFile(path);
        if (settings.transformListener != nullptr) settings.transformListener(path, length, false);
        return;
    }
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

// A file target the plan holds is measured by what the plan saw of it, where that tells a file
// the open would take: it is then opened once, by the transform.
bool MeasuredByHold(const char* path, bool insideFolder, const JobSettings& settings) {
    if (insideFolder || settings.openToMeasure || HeldFileTarget == nullptr) return false;
    const std::optional<std::uint64_t> length = HeldFileTarget->attributes.fileLength;
    if (!length) return false;
    Told{path, settings}.Measured(platform::Refusal::None, *length);
    AddToTotal(*length);
    return true;
}

void AddFileSizeOf(const char* path, bool insideFolder, const JobSettings& settings) {
    if (MeasuredByHold(path, insideFolder, settings)) return;
    platform::FileLook look;
    if (MeasuredByLook(path, insideFolder, settings, look)) {
        const Told told{path, settings};
        if (look.refusal != platform::Refusal::None) {
            told.Measured(look.refusal, 0);
        } else if (!LookedAtBefore(path, look.identity)) {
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
