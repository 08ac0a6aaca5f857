#include "records.h"

#include <algorithm>

#include "engine/record/block_check.h"
#include "platform/record_file.h"

namespace fixture {
namespace {

using work_record::Direction;
using work_record::RecordBlockSize;

// Combining is an exclusive or, so a second pass with the same key restores the bytes. The
// parameter at is the file offset of bytes[0], which keeps a lone block in step with the key.
void CombineWithKey(Bytes& bytes, std::uint64_t from, std::uint64_t to, const std::string& key,
                    std::uint64_t at) {
    for (std::uint64_t k = from; k < to; ++k) {
        const std::uint64_t offset = at + k;
        bytes[k] ^= static_cast<unsigned char>(key[(offset % RecordBlockSize) % key.size()]);
    }
}

// The block as it was before its window: unchanged, changed whole, or changed over a first part
// only. Empty when none of these gives the check value.
std::optional<Bytes> BeforeTheWindow(const Bytes& block, std::uint64_t offset, std::uint64_t check,
                                     std::uint64_t seed, const std::string& key) {
    if (BlockCheck(block.data(), block.size(), seed) == check) return block;
    // Tries the longest changed part first: for a block of n bytes, n, then n - 1, down to 1. Each
    // try starts from a new copy, so no earlier guess carries over.
    for (std::size_t split = block.size(); split > 0; --split) {
        Bytes changedBack = block;
        CombineWithKey(changedBack, 0, split, key, offset);
        if (BlockCheck(changedBack.data(), changedBack.size(), seed) == check) return changedBack;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Bytes> BeforeTheJob(const work_record::Entry& entry, std::uint64_t seed,
                                  const Bytes& now, const std::string& key) {
    if (now.size() != entry.length) return std::nullopt;
    Bytes before = now;
    for (const work_record::Span& span : EncodedSpans(entry)) {
        // The positions here already count from the start of the file, hence the offset 0.
        CombineWithKey(before, span.from, span.to, key, 0);
    }
    for (const work_record::Part& part : entry.parts) {
        if (part.direction == static_cast<std::uint32_t>(Direction::None)) continue;
        for (std::uint32_t i = 0; i < part.windowBlocks; ++i) {
            const std::uint64_t offset = part.windowStart + std::uint64_t{i} * RecordBlockSize;
            // The file's last block may be shorter than RecordBlockSize.
            const std::uint64_t end = std::min<std::uint64_t>(offset + RecordBlockSize, now.size());
            // Taken from the present bytes, not from before, where the spans may already have been
            // undone; the check value is compared with the block as it stands in the file.
            const Bytes block(now.begin() + static_cast<std::ptrdiff_t>(offset),
                              now.begin() + static_cast<std::ptrdiff_t>(end));
            std::optional<Bytes> was = BeforeTheWindow(block, offset, part.checks[i], seed, key);
            if (!was) return std::nullopt;
            // Before a window that gives back, the block was encoded.
            if (part.direction == static_cast<std::uint32_t>(Direction::GiveBack)) {
                CombineWithKey(*was, 0, was->size(), key, offset);
            }
            std::copy(was->begin(), was->end(),
                      before.begin() + static_cast<std::ptrdiff_t>(offset));
        }
    }
    return before;
}

RecordsNow::RecordsNow(bool withOwn) : records_(ReadRecords(withOwn)) {
    for (const RecordSeen& record : records_) {
        for (const RecordSeen::InUse& inUse : record.entries) {
            // The entry pointer leads into records_, which must stay unchanged while entries_ is
            // in use.
            entries_.push_back({.recordPath = record.path,
                                .heldByRunningJob = record.heldByRunningJob,
                                .seed = record.header.seed,
                                .entry = &inUse.entry,
                                .path = RecordedFileOf(inUse.entry, false).path});
        }
    }
}

const SeenEntry* RecordsNow::Of(const std::string& path) const {
    // Entries are compared by absolute path, so a relative name finds its file too.
    const std::string absolute = platform::AbsolutePath(path.c_str());
    for (const SeenEntry& seen : entries_) {
        if (seen.path == absolute) return &seen;
    }
    return nullptr;
}

}  // namespace fixture
