#include "engine/recovery/block_decision.h"

#include <cstring>
#include <vector>

#include "engine/passes/xor_pattern.h"
#include "engine/record/block_check.h"

using work_record::RecordBlockSize;

KeyPattern::KeyPattern(const std::string& key) {
    FillWithKey(bytes_, key, RecordBlockSize);
}

std::uint64_t CheckValue(std::span<const unsigned char> bytes, std::uint64_t seed) {
    return BlockCheck(bytes.data(), bytes.size(), seed);
}

void XorAt(std::span<unsigned char> bytes, std::uint64_t offset, const KeyPattern& pattern) {
    while (!bytes.empty()) {
        const std::size_t inBlock = RecordBlockSize - offset % RecordBlockSize;
        const std::size_t count = std::min(inBlock, bytes.size());
        XorWithPattern(bytes.data(), pattern.At(offset), count);
        bytes = bytes.subspan(count);
        offset += count;
    }
}

// Tried whole first, as a window that was not cut off leaves every block; then every cut, as a
// kill in the middle of a block written through a mapping leaves one.
std::optional<std::size_t> ChangedPrefix(std::span<const unsigned char> block, std::uint64_t offset,
                                         std::uint64_t check, std::uint64_t seed,
                                         const KeyPattern& pattern) {
    if (CheckValue(block, seed) == check) return 0;
    std::vector<unsigned char> before(block.begin(), block.end());
    XorAt(before, offset, pattern);
    if (CheckValue(before, seed) == check) return block.size();
    // before holds the block as if changed over its first `cut` bytes only, cut growing.
    std::memcpy(before.data(), block.data(), block.size());
    for (std::size_t cut = 1; cut < block.size(); ++cut) {
        before[cut - 1] ^= pattern.At(offset + cut - 1)[0];
        if (CheckValue(before, seed) == check) return cut;
    }
    return std::nullopt;
}
