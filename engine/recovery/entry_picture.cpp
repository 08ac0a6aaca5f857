#include "engine/recovery/entry_picture.h"

#include <algorithm>
#include <vector>

namespace {

using work_record::Direction;
using work_record::EntryState;
using work_record::RecordBlockSize;

// Any two keys of up to 8 bytes that give the same pattern over 16 bytes in a row of one block
// give it over every block.
constexpr std::uint64_t RunThatShowsTheKey = 16;

bool ShowsKey(std::uint64_t from, std::uint64_t to, std::uint64_t fileLength) {
    const std::uint64_t needed = std::min(RunThatShowsTheKey, fileLength);
    while (from < to) {
        const std::uint64_t blockEnd = (from / RecordBlockSize + 1) * RecordBlockSize;
        const std::uint64_t end = std::min(blockEnd, to);
        if (end - from >= needed) return true;
        from = end;
    }
    return false;
}

// The end of the part's window's blocks: a window never reaches past its part or the file.
std::uint64_t PartEnd(const work_record::Part& part, std::uint64_t fileLength) {
    return std::min(part.to, fileLength);
}

struct Decider {
    const work_record::Entry& entry;
    std::uint64_t seed;
    const KeyPattern& pattern;
    const ReadFileBytes& read;
    EntryPicture picture;
    std::vector<unsigned char> block = std::vector<unsigned char>(RecordBlockSize);

    bool Read(std::uint64_t offset, std::size_t length) {
        block.resize(length);
        if (read(offset, block)) return true;
        picture.verdict = EntryPicture::Verdict::Unreadable;
        return false;
    }

    bool Fail(EntryPicture::Verdict verdict) {
        picture.verdict = verdict;
        return false;
    }

    // The window's changes beyond where its part reached: those one run from there, the part's
    // settled reach its end.
    bool DecideWindow(std::size_t index, const work_record::Part& part, bool transforms) {
        const std::uint64_t end = PartEnd(part, entry.length);
        picture.settledReach[index] = part.reached;
        const std::uint32_t blocks = std::min(part.windowBlocks, work_record::WindowBlocks);
        // A window not inside its part is one left from the part's earlier use.
        if (blocks == 0 || part.windowStart < part.from || part.windowStart >= end) return true;
        ByteSpans changedBeyond;
        for (std::uint32_t i = 0; i < blocks; ++i) {
            const std::uint64_t offset = part.windowStart + std::uint64_t{i} * RecordBlockSize;
            if (offset >= end) break;
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(RecordBlockSize, end - offset));
            if (!Read(offset, length)) return false;
            const std::optional<std::size_t> changed =
                ChangedPrefix(block, offset, part.checks[i], seed, pattern);
            if (!changed) return Fail(EntryPicture::Verdict::Undecidable);
            const std::uint64_t changedEnd = offset + *changed;
            // What lies below reached the window has changed already.
            if (changedEnd < std::min(part.reached, offset + length))
                return Fail(EntryPicture::Verdict::Undecidable);
            if (transforms) {
                picture.encoded.Add(offset, changedEnd);
            } else {
                picture.encoded.Remove(offset, changedEnd);
            }
            picture.keyShown = picture.keyShown || ShowsKey(offset, changedEnd, entry.length);
            changedBeyond.Add(std::max(offset, part.reached), changedEnd);
        }
        if (changedBeyond.Empty()) return true;
        const auto& spans = changedBeyond.Spans();
        if (spans.size() != 1 || spans[0].from != part.reached)
            return Fail(EntryPicture::Verdict::Unsettled);
        picture.settledReach[index] = spans[0].to;
        return true;
    }

    // A proof holds the check of a block as it was before the job: its bytes now, with those the
    // picture tells as encoded combined with the key, must give it back.
    bool CheckProof(const work_record::Check& proof) {
        if (proof.offset >= entry.length) return true;
        const auto length = static_cast<std::size_t>(
            std::min<std::uint64_t>(RecordBlockSize, entry.length - proof.offset));
        if (!Read(proof.offset, length)) return false;
        const ByteSpans encoded = picture.encoded.Within(proof.offset, proof.offset + length);
        bool shows = false;
        for (const work_record::Span& span : encoded.Spans()) {
            XorAt(std::span(block).subspan(span.from - proof.offset, span.to - span.from),
                  span.from, pattern);
            shows = shows || ShowsKey(span.from, span.to, entry.length);
        }
        if (CheckValue(block, seed) != proof.value) return Fail(EntryPicture::Verdict::Undecidable);
        picture.keyShown = picture.keyShown || shows;
        return true;
    }

    void Decide() {
        picture.encoded = work_record::EncodedSpans(entry);
        const Direction active = ActiveDirection(entry);
        for (std::size_t i = 0; i < work_record::PartsPerFile; ++i) {
            const work_record::Part& part = entry.parts[i];
            if (static_cast<Direction>(part.direction) != active) continue;
            if (!DecideWindow(i, part, active == Direction::Transform)) return;
        }
        const std::uint32_t proofs = std::min(entry.proofCount, work_record::ProofsPerFile);
        for (std::uint32_t i = 0; i < proofs; ++i) {
            if (!CheckProof(entry.proofs[i])) return;
        }
    }
};

}  // namespace

Direction ActiveDirection(const work_record::Entry& entry) {
    switch (static_cast<EntryState>(entry.state)) {
        case EntryState::Transforming:
            return Direction::Transform;
        case EntryState::GivingBack:
            return Direction::GiveBack;
        default:
            return Direction::None;
    }
}

EntryPicture PictureOf(const work_record::Entry& entry, std::uint64_t seed,
                       const KeyPattern& pattern, const ReadFileBytes& read) {
    Decider decider{entry, seed, pattern, read, {}};
    decider.Decide();
    return decider.picture;
}
