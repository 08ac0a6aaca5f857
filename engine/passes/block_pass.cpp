#include "engine/passes/block_pass.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <string>

#include "engine/job.h"
#include "engine/passes/xor_pattern.h"
#include "engine/record/work_record.h"
#include "platform/exclusive_file.h"
#include "platform/file_mapping.h"
#include "platform/file_window.h"
#include "platform/pause_point.h"

static_assert(platform::file_window::WindowSize <=
                  std::size_t{work_record::WindowBlocks} * work_record::RecordBlockSize,
              "a window of the window layer must fit a part's check values");
static_assert(BlockSize == work_record::RecordBlockSize,
              "the record checks the blocks the passes change");

namespace {

// The key restarts at every block, so every block is combined with the same pattern: the key
// repeated over BlockSize bytes. Rebuilt only when the key changes; it starts as the pattern of
// the empty key, all zeros.
unsigned char PatternOfKey[BlockSize];
std::string PatternKey;

const unsigned char* PatternForKey() {
    if (PatternKey == Key) return PatternOfKey;
    FillWithKey(PatternOfKey, Key, BlockSize);
    PatternKey = Key;
    return PatternOfKey;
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

}  // namespace

void RunBlockPass(BlockAction action) {
    std::span<unsigned char> block = platform::ReadBlock(BlockSize);
    while (!block.empty()) {
        auto count = static_cast<std::uint32_t>(block.size());
        platform::MoveBack(count);
        RecordBlock(block.data(), count);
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

bool BlockPassOverWholeFile() {
    RunBlockPass(XorBlock);
    CountFileBlocks();
    return platform::PutOut();
}

bool BlockPassOverWindowedRange(std::uint64_t start, std::uint64_t end, std::uint64_t& writtenEnd) {
    platform::StartRange(start, end);
    RunBlockPass(XorBlock);
    const bool whole = platform::PutOut();
    writtenEnd = platform::RangeWrittenEnd();
    return whole;
}

// The pattern was built as the pass began: nothing here may take a lock or allocate. Each block's
// check value is recorded just before it changes, while a fault may still stop the change.
void XorMappedBytes(unsigned char* data, std::size_t count) {
    for (; count > 0;) {
        const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(count, BlockSize));
        RecordBlock(data, length);
        XorWithPattern(data, PatternOfKey, length);
        data += length;
        count -= length;
    }
}

void CountBlocksOf(std::uint64_t count) {
    BlocksUncounted += static_cast<std::int32_t>((count + BlockSize - 1) / BlockSize);
    if (BlocksUncounted >= BlocksPerCount) CountBlocksUncounted();
}

bool GiveBackWholeFile() {
    if (!platform::StartGivingBack()) return true;
    RunBlockPass(GiveBackBlock);
    return platform::PutOut();
}

bool GiveBackExtent(std::uint64_t start, std::uint64_t end) {
    if (start >= end) return true;
    platform::StartGivingBack(start, end);
    RunBlockPass(GiveBackBlock);
    return platform::PutOut();
}

namespace {

// As large as keeps the calls per window few, as small as lets the threads' windows spread
// over the file.
constexpr std::uint64_t MappedWindow = 1 << 20;

bool EndsEarly(platform::ExclusiveFile& file) {
    file.state.shared.endedEarly.store(true, std::memory_order_relaxed);
    return false;
}

}  // namespace

bool BlockPassOverMappedRange(const platform::FileMapping& mapping, platform::ExclusiveFile& file,
                              std::uint64_t start, std::uint64_t end, std::uint64_t& writtenEnd) {
    writtenEnd = start;
    for (std::uint64_t at = start; at < end;) {
        platform::PausePoint(platform::PausePlace::BeforeWindow, at);
        if (file.state.shared.endedEarly.load(std::memory_order_relaxed) ||
            file.EndsForAskingProgram()) {
            return false;
        }
        const auto count = static_cast<std::size_t>(std::min(MappedWindow, end - at));
        if (!mapping.Prepare(at, count)) return EndsEarly(file);
        const std::size_t changed =
            platform::ChangeGuarded(mapping.Bytes() + at, count, XorMappedBytes);
        writtenEnd = at + changed;
        RecordWrittenTo(writtenEnd);
        CountBlocksOf(changed);
        file.Counted(changed);
        if (changed < count) return EndsEarly(file);
        at += count;
    }
    return true;
}
