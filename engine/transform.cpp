#include "engine/transform.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "engine/file_ranges.h"
#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/xor_pattern.h"
#include "platform/exclusive_file.h"

bool TargetInsideFolder = false;

namespace {

// The key restarts at every block, so every block is combined with the same pattern: the key
// repeated over BlockSize bytes. Rebuilt only when the key changes; it starts as the pattern of
// the empty key, all zeros.
unsigned char KeyPattern[BlockSize];
std::string PatternKey;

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

const unsigned char* PatternForKey() {
    if (PatternKey == Key) return KeyPattern;
    for (std::uint32_t i = 0; i < BlockSize; ++i) {
        KeyPattern[i] = Key.empty() ? 0 : static_cast<unsigned char>(Key[i % Key.size()]);
    }
    PatternKey = Key;
    return KeyPattern;
}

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

// False when the file is not to be handled: refused, or handled already under another name.
bool OpenTarget(platform::ExclusiveFile& file, const char* path, bool insideFolder,
                const JobSettings& settings) {
    const Told told{path, settings};
    auto links = insideFolder ? platform::LinkPolicy::Refuse : platform::LinkPolicy::Follow;
    const platform::Refusal refusal = file.Open(path, links);
    // Another thread handles the file under another of its names.
    if (refusal == platform::Refusal::OpenHere) return false;
    if (refusal != platform::Refusal::None) {
        NoteSkippedFile(path);
        told.Measured(refusal, 0);
        return false;
    }
    if (SeenBefore(file.Identity())) {
        file.Close();
        return false;
    }
    told.Measured(platform::Refusal::None, file.Length());
    return true;
}

// Blocks are added to the shared count in batches, and the rest at a file's end: one
// indivisible change per block costs a good part of what combining the block does.
constexpr std::int32_t BlocksPerCount = 64;
thread_local std::int32_t BlocksUncounted = 0;
// The key's pattern, looked up once per file rather than compared with the key per block.
thread_local const unsigned char* FilePattern = nullptr;

// Steps of the bar over a job must not depend on how many threads count blocks: the count is
// one shared number, stepped and reset in one indivisible change. Returns the steps completed.
int CountBlocksCompletingSteps(std::int32_t blocks) {
    std::atomic_ref<std::int32_t> count(BlockCount);
    std::int32_t now = count.load(std::memory_order_relaxed);
    std::int64_t total = 0;
    do {
        total = std::int64_t{now} + blocks;
    } while (!count.compare_exchange_weak(now, static_cast<std::int32_t>(total % BlocksPerStep),
                                          std::memory_order_relaxed));
    return static_cast<int>(total / BlocksPerStep);
}

void CountBlocksUncounted() {
    const int steps = CountBlocksCompletingSteps(BlocksUncounted);
    BlocksUncounted = 0;
    for (int i = 0; i < steps; ++i) JobWindow->StepProgress(1);
}

// One thread, then the other way round if it ended early. The bytes written before a failure
// are given back.
FileOutcome TransformWhole() {
    TransformBlocks(XorBlock);
    CountFileBlocks();
    if (platform::PutOut()) return FileOutcome::Done;
    if (!platform::StartGivingBack()) return FileOutcome::GivenBack;
    TransformBlocks(GiveBackBlock);
    return platform::PutOut() ? FileOutcome::GivenBack : FileOutcome::PartlyDone;
}

}  // namespace

void TransformBlocks(BlockAction action) {
    std::span<unsigned char> block = platform::ReadBlock(BlockSize);
    while (!block.empty()) {
        auto count = static_cast<std::uint32_t>(block.size());
        platform::MoveBack(count);
        action(block.data(), count);
        platform::WriteBlock(block);
        if (count < BlockSize) break;
        block = platform::ReadBlock(BlockSize);
    }
}

// Giving back does not step the bar: its steps over a job stay those of the blocks done once,
// and the bar is filled when the job ends.
void GiveBackBlock(unsigned char* buffer, std::uint32_t length) {
    XorWithPattern(buffer, PatternForKey(), length);
}

void CountFileBlocks() {
    if (BlocksUncounted > 0) CountBlocksUncounted();
    FilePattern = nullptr;
}

void ForgetLinkedFiles() {
    std::lock_guard guard(LinkedFilesGuard);
    LinkedFilesSeen.clear();
    platform::ForgetWriteLimits();
}

void PrepareKeyPattern() {
    PatternForKey();
    // What a file that failed part-way left uncounted belongs to no later pass.
    BlocksUncounted = 0;
    FilePattern = nullptr;
}

void XorBlock(unsigned char* buffer, std::uint32_t length) {
    if (FilePattern == nullptr) FilePattern = PatternForKey();
    XorWithPattern(buffer, FilePattern, length);
    if (++BlocksUncounted == BlocksPerCount) CountBlocksUncounted();
}

void TransformFile() {
    TransformFileAt(TargetPath, TargetInsideFolder, JobSettings{});
}

void AddFileSize() {
    AddFileSizeOf(TargetPath, TargetInsideFolder, JobSettings{});
}

// A file ends the job done whole or as it was: a transform that ended early is given back.
void TransformFileAt(const char* path, bool insideFolder, const JobSettings& settings) {
    const FileInWork inWork;
    if (inWork.processEnding) return;
    platform::ExclusiveFile file;
    if (!OpenTarget(file, path, insideFolder, settings)) return;
    const FileOutcome outcome =
        SplitsIntoRanges(file, settings) ? TransformInRanges(file, settings) : TransformWhole();
    if (file.Close()) {
        NoteOpenedElsewhereFile(path);
    } else if (outcome == FileOutcome::PartlyDone) {
        NotePartlyDoneFile(path);
    } else if (outcome == FileOutcome::GivenBack) {
        NoteSkippedFile(path);
    }
}

void FinishFilesInWork() {
    ProcessEnding = true;
    StopRequested = 1;
    while (FilesInWork > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void AddFileSizeOf(const char* path, bool insideFolder, const JobSettings& settings) {
    platform::ExclusiveFile file;
    if (!OpenTarget(file, path, insideFolder, settings)) return;
    std::atomic_ref<std::uint32_t>(TotalSize).fetch_add(static_cast<std::uint32_t>(file.Length()),
                                                        std::memory_order_relaxed);
    file.Close();
}

void RunPassAction(const char* path, bool insideFolder, const JobSettings& settings) {
    if (MeasurePass != 0) {
        AddFileSizeOf(path, insideFolder, settings);
    } else {
        TransformFileAt(path, insideFolder, settings);
    }
}
