#pragma once

// The recovery (engine/recovery/): files that jobs left partly done, as their records tell, and
// their recovery with the key they were encoded with: finished, every byte encoded, or given back,
// every byte as it was before.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/record/left_records.h"

struct LeftFile {
    RecordedFile file;
    std::uint64_t encodedBytes = 0;  // how much of it is done
};

// Every file the records name, those of running jobs too (told as such, never recovered).
std::vector<LeftFile> ListLeftFiles();

enum class RecoveryWay { Finish, GiveBack };

struct RecoveryOutcome {
    // The key is that of no job the records keep: nothing was changed.
    bool wrongKey = false;
    std::vector<std::string> whole;  // UTF-8 paths now done whole or as they were
    // Still left, with the reason in the user's words: open elsewhere, out of reach, changed since,
    // a part that cannot be decided, encoded with another key, in work by a running job.
    enum class KeptReason {
        InWorkByRunningJob,
        OpenElsewhere,
        OutOfReach,
        // Its identity or length is not the record's.
        ChangedSince,
        // A block no cut of its window explains: another program wrote there, or the disk lost
        // writes (a power cut); or its regions are more than the record can tell.
        Undecidable,
        // Kept for its own job's password: the job's key verifier, or its record's files, show
        // the key given is not the job's.
        AnotherKey,
        // It has encoded bytes, but nothing in its record shows the key they were encoded with.
        KeyNotShown,
        WriteFailed,
        // The system let another program into it while it was being recovered.
        LetIn,
    };
    struct Kept {
        std::string path;
        // Front ends tell it in their own words.
        KeptReason reason = KeptReason::Undecidable;
    };
    std::vector<Kept> kept;
};

// Removes the records of jobs whose process died with no file partly done, as a recovery does
// when it has no file to recover.
void RemoveEmptyRecords();

// key: the Windows-1251 bytes a job plan holds (see AddKey). progress: bytes done of all, may be
// null; called from the calling thread.
using RecoveryProgress = void (*)(std::uint64_t done, std::uint64_t total);
RecoveryOutcome RecoverLeftFiles(RecoveryWay way, const std::string& key,
                                 RecoveryProgress progress = nullptr);
