#pragma once

// The recovery's picture of a file (engine/recovery/): its bytes as its entry in the record
// (entries.h) tells them, every block of its windows in flight
// decided from the bytes the file holds now: which bytes are encoded, and whether the key given
// is shown to be the job's.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/record/byte_spans.h"
#include "engine/record/entries.h"
#include "engine/record/work_record_layout.h"
#include "engine/recovery/block_decision.h"

// Reads count bytes of the file at offset; false when it cannot.
using ReadFileBytes = std::function<bool(std::uint64_t offset, std::span<unsigned char> into)>;

struct EntryPicture {
    enum class Verdict {
        Decided,
        // A block no cut of the window explains, or a check that the bytes contradict.
        Undecidable,
        // A window that changed blocks out of order, which the record cannot tell by where its
        // part reached.
        Unsettled,
        Unreadable,
    };
    Verdict verdict = Verdict::Decided;
    ByteSpans encoded;
    // Shown by bytes XORed with it and checked: on a run long enough to pin down any key of up
    // to 8 bytes (two periodic patterns that agree over the sum of their periods agree
    // everywhere), or on the whole of a shorter file.
    bool keyShown = false;
    // For each part of the entry's direction: where its window's changes end, which from then on
    // its reached alone can tell.
    std::array<std::uint64_t, work_record::PartsPerFile> settledReach{};
};

// The direction whose parts the entry's state counts: those of the other are left out of it.
work_record::Direction ActiveDirection(const work_record::Entry& entry);

EntryPicture PictureOf(const work_record::Entry& entry, std::uint64_t seed,
                       const KeyPattern& pattern, const ReadFileBytes& read);
