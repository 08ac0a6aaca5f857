#include "engine/transform.h"

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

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

platform::FileHandle OpenTarget(const char* path, bool insideFolder) {
    auto links = insideFolder ? platform::LinkPolicy::Refuse : platform::LinkPolicy::Follow;
    platform::FileHandle file = platform::OpenExclusive(path, links);
    if (file == platform::NoFile) {
        // Another thread handles the file under another of its names.
        if (!platform::RefusedAsOpenHere()) NoteSkippedFile(path);
        return file;
    }
    return SeenBeforeOrClosed(file) ? platform::NoFile : file;
}

// Steps of the bar over a job must not depend on how many threads count blocks: the count is
// one shared number, stepped and reset in one indivisible change.
bool CountBlockCompletingStep() {
    std::atomic_ref<std::int32_t> count(BlockCount);
    std::int32_t now = count.load(std::memory_order_relaxed);
    std::int32_t next = 0;
    do {
        next = now + 1 == BlocksPerStep ? 0 : now + 1;
    } while (!count.compare_exchange_weak(now, next, std::memory_order_relaxed));
    return next == 0;
}

}  // namespace

void ForgetLinkedFiles() {
    std::lock_guard guard(LinkedFilesGuard);
    LinkedFilesSeen.clear();
}

void PrepareKeyPattern() {
    PatternForKey();
}

void XorBlock(unsigned char* buffer, std::uint32_t length) {
    XorWithPattern(buffer, PatternForKey(), length);
    if (CountBlockCompletingStep()) JobWindow->StepProgress(1);
}

void TransformFile() {
    TransformFileAt(TargetPath, TargetInsideFolder);
}

void AddFileSize() {
    AddFileSizeOf(TargetPath, TargetInsideFolder);
}

void TransformFileAt(const char* path, bool insideFolder) {
    platform::FileHandle file = OpenTarget(path, insideFolder);
    if (file == platform::NoFile) return;
    std::span<unsigned char> block = platform::ReadBlock(file, BlockSize);
    while (!block.empty()) {
        auto count = static_cast<std::uint32_t>(block.size());
        platform::MoveBack(file, count);
        XorBlock(block.data(), count);
        platform::WriteBlock(file, block);
        if (count < BlockSize) break;
        block = platform::ReadBlock(file, BlockSize);
    }
    platform::CloseFile(file);
    if (platform::TransformEndedEarly()) NotePartlyDoneFile(path);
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
