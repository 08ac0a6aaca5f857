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
MeasureListener MeasuredFileListener = nullptr;
TransformListener TransformedFileListener = nullptr;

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

bool SeenBeforeOrClosed(platform::FileHandle file) {
    bool seen = true;
    try {
        seen = SeenBefore(platform::IdentityOf(file));
    } catch (...) {
        platform::CloseFile(file);
        throw;
    }
    if (seen) platform::CloseFile(file);
    return seen;
}

void TellMeasured(const char* path, platform::Refusal why, std::uint64_t length) {
    if (MeasurePass != 0 && MeasuredFileListener != nullptr)
        MeasuredFileListener(path, why, length);
}

platform::FileHandle OpenTarget(const char* path, bool insideFolder) {
    auto links = insideFolder ? platform::LinkPolicy::Refuse : platform::LinkPolicy::Follow;
    platform::FileHandle file = platform::OpenExclusive(path, links);
    if (file == platform::NoFile) {
        // Another thread handles the file under another of its names.
        if (platform::RefusedAsOpenHere()) return file;
        NoteSkippedFile(path);
        TellMeasured(path, platform::LastRefusal(), 0);
        return file;
    }
    if (SeenBeforeOrClosed(file)) return platform::NoFile;
    TellMeasured(path, platform::Refusal::None, platform::FileLength(file));
    return file;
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
FileOutcome TransformWhole(platform::FileHandle file) {
    TransformBlocks(file, XorBlock);
    CountFileBlocks();
    if (platform::PutOut(file)) return FileOutcome::Done;
    if (!platform::StartGivingBack(file)) return FileOutcome::GivenBack;
    TransformBlocks(file, GiveBackBlock);
    return platform::PutOut(file) ? FileOutcome::GivenBack : FileOutcome::PartlyDone;
}

}  // namespace

void TransformBlocks(platform::FileHandle file, BlockAction action) {
    std::span<unsigned char> block = platform::ReadBlock(file, BlockSize);
    while (!block.empty()) {
        auto count = static_cast<std::uint32_t>(block.size());
        platform::MoveBack(file, count);
        action(block.data(), count);
        platform::WriteBlock(file, block);
        if (count < BlockSize) break;
        block = platform::ReadBlock(file, BlockSize);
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
    TransformFileAt(TargetPath, TargetInsideFolder);
}

void AddFileSize() {
    AddFileSizeOf(TargetPath, TargetInsideFolder);
}

// A file ends the job done whole or as it was: a transform that ended early is given back.
void TransformFileAt(const char* path, bool insideFolder) {
    const FileInWork inWork;
    if (inWork.processEnding) return;
    platform::FileHandle file = OpenTarget(path, insideFolder);
    if (file == platform::NoFile) return;
    const std::uint64_t length = TransformedFileListener ? platform::FileLength(file) : 0;
    const FileOutcome outcome =
        SplitsIntoRanges(file) ? TransformInRanges(file) : TransformWhole(file);
    platform::CloseFile(file);
    if (TransformedFileListener)
        TransformedFileListener(path, length, outcome == FileOutcome::Done);
    if (platform::OpenedElsewhereMeanwhile()) {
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

void AddFileSizeOf(const char* path, bool insideFolder) {
    platform::FileHandle file = OpenTarget(path, insideFolder);
    if (file == platform::NoFile) return;
    std::atomic_ref<std::uint32_t>(TotalSize).fetch_add(platform::FileSizeLow(file),
                                                        std::memory_order_relaxed);
    platform::CloseFile(file);
}

void RunPassAction(const char* path, bool insideFolder) {
    if (MeasurePass != 0) {
        AddFileSizeOf(path, insideFolder);
    } else {
        TransformFileAt(path, insideFolder);
    }
}
