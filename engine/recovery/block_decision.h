#pragma once

// How the recovery (engine/recovery/) tells what a window in flight did to one block of a file,
// from the block's bytes now and the check value the record kept of them before the window changed
// them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/record/work_record_layout.h"

// The key repeated over a block, restarting at each: twice over, so that the pattern of any
// byte offset reads on for a whole record block from there.
class KeyPattern {
  public:
    explicit KeyPattern(const std::string& key);
    const unsigned char* At(std::uint64_t offset) const {
        return bytes_ + offset % work_record::RecordBlockSize;
    }

  private:
    unsigned char bytes_[2 * work_record::RecordBlockSize];
};

std::uint64_t CheckValue(std::span<const unsigned char> bytes, std::uint64_t seed);

// Combines the bytes, which begin at offset in the file, with the key's pattern there.
void XorAt(std::span<unsigned char> bytes, std::uint64_t offset, const KeyPattern& pattern);

// How many of the block's first bytes the window changed (0: none, all: the whole block), so
// that the bytes before the change hash to check; none when no such count does: another program
// wrote there, the disk lost a write, or the key is not the job's.
std::optional<std::size_t> ChangedPrefix(std::span<const unsigned char> block, std::uint64_t offset,
                                         std::uint64_t check, std::uint64_t seed,
                                         const KeyPattern& pattern);
