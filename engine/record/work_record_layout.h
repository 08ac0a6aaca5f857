#pragma once

// The record of files in work (engine/record/) as it lies in its file, read by the rules of
// entries.h: a header, then entries of fixed size. The
// job writes it through a shared mapping while it works; a recovery reads it after the job's
// process has died, or after the job ended leaving a file partly done. Every field is written by
// one thread, in an order that leaves the record true at every instant a process may be killed:
// a window's check values before its count, its count before any byte of the window changes,
// `reached` after the window's bytes are all in the file. It never holds the key, nor any byte
// of a file.
//
// A file's encoded bytes, as the record tells them:
//  - Transforming: [0, takenEnd) less, for every part whose direction is Transform,
//    [reached, to);
//  - GivingBack: the union of extents less, for every part whose direction is GiveBack,
//    [from, reached).
// Beyond that, each part's window: the windowBlocks blocks from windowStart (1,024 bytes each,
// the last one shorter at the file's end) may each be as they were before the window changed
// them, or changed (XORed with the key, which the check values of changed bytes prove), or, after
// a kill in the middle of a block written through a mapping, changed over a first part of the
// block only. A window's change makes a block encoded when its part transforms and original when
// its part gives back.

#include <cstdint>

namespace work_record {

inline constexpr char Magic[8] = {'V', 'e', 's', 'p', 'r', 'a', 'R', '1'};
// Version 2 added the key verifier and sizes a record to its job; its entries are those of 1,
// whose records, always of 64 entries, are read as they always were.
inline constexpr std::uint32_t Version = 2;
inline constexpr std::uint32_t FirstVersion = 1;
inline constexpr std::uint32_t RecordBlockSize = 1024;
// The most blocks one window in flight holds: a mapping's window of 1 MiB.
inline constexpr std::uint32_t WindowBlocks = 1024;
// The most threads that work on one file at once, each in a part of its own.
inline constexpr std::uint32_t PartsPerFile = 8;
// A file given back after its ranges ended early: every range taken, less the unfinished ones.
inline constexpr std::uint32_t ExtentsPerFile = PartsPerFile + 1;
// Blocks once encoded whose original check values let a recovery refuse a wrong key: a few of
// the file's first window, and, as a give-back begins, the last window of each part, which a
// give-back that fails part-way is the last to reach.
inline constexpr std::uint32_t FirstWindowProofs = 4;
inline constexpr std::uint32_t ProofsPerFile = FirstWindowProofs + ExtentsPerFile;
// UTF-8, with its terminating zero.
inline constexpr std::uint32_t PathBytes = 32768;
inline constexpr std::uint32_t ProgramNameBytes = 64;

enum class EntryState : std::uint32_t { Free = 0, Transforming = 1, GivingBack = 2 };
enum class Direction : std::uint32_t { None = 0, Transform = 1, GiveBack = 2 };
// Why the job left the file partly done. None in a record whose process died: it was killed
// with the file in work.
enum class KeptWhy : std::uint32_t { None = 0, GiveBackFailed = 1, OtherProgramLetIn = 2 };

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t entryCount;
    // Of every check value in this record: XXH3-64 of a block's bytes with this seed.
    std::uint64_t seed;
    std::uint64_t processId;
    std::uint64_t startedAt;  // seconds since 1970
    // Of the job's key (version 2 on): KeyVerifier in block_check.h. Zero in version 1.
    std::uint64_t keyVerifier;
    unsigned char unused[4096 - 48];
};

struct Span {
    std::uint64_t from;
    std::uint64_t to;
};

struct Check {
    std::uint64_t offset;  // of a block
    std::uint64_t value;
};

struct Part {
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t reached;
    std::uint32_t direction;  // Direction
    std::uint32_t windowBlocks;
    std::uint64_t windowStart;
    std::uint64_t unused[3];
    // Of each block of the window, as its bytes were before the window changed them.
    std::uint64_t checks[WindowBlocks];
};

struct Entry {
    std::uint32_t state;    // EntryState
    std::uint32_t keptWhy;  // KeptWhy
    std::uint64_t device;
    std::uint64_t index;
    std::uint64_t length;
    std::uint64_t takenEnd;
    std::uint32_t extentCount;
    std::uint32_t proofCount;
    Span extents[ExtentsPerFile];
    Check proofs[ProofsPerFile];
    // The program the system let into the file, where it tells: its process and name.
    std::uint64_t letInProcess;
    char letInProgram[ProgramNameBytes];
    std::uint32_t pathBytes;  // without the terminating zero
    std::uint32_t unused;
    char path[PathBytes];
    Part parts[PartsPerFile];
};

inline constexpr std::uint64_t RecordBytes(std::uint32_t entries) {
    return sizeof(Header) + std::uint64_t{entries} * sizeof(Entry);
}

static_assert(sizeof(Header) == 4096);
static_assert(sizeof(Part) % 64 == 0);
static_assert(sizeof(Entry) % 8 == 0);

}  // namespace work_record
