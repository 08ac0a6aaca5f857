#include "engine/recovery/recovery.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/record/block_check.h"
#include "engine/record/entries.h"
#include "engine/recovery/block_decision.h"
#include "engine/recovery/entry_picture.h"
#include "engine/recovery/entry_recovery.h"
#include "platform/exclusive_file.h"
#include "platform/record_file.h"

namespace {

using work_record::EntryAt;
using work_record::InUse;
using Reason = RecoveryOutcome::KeptReason;

const work_record::Header& HeaderOf(const platform::RecordFile& record) {
    return *reinterpret_cast<const work_record::Header*>(record.Bytes());
}

// The bytes the recovery has to change: the original ones to finish, the encoded ones to give
// back.
std::uint64_t BytesToChange(const EntryPicture& picture, std::uint64_t length, RecoveryWay way) {
    const std::uint64_t encoded = picture.encoded.Within(0, length).Bytes();
    return way == RecoveryWay::Finish ? length - encoded : encoded;
}

// Through the block calls, as a job reads and writes: the file's exclusive open serves them.
class OpenFileBytes final : public RangeBytes {
  public:
    explicit OpenFileBytes(platform::ExclusiveFile& file) : file_(file) {}
    void Start(std::uint64_t from, std::uint64_t to) override { platform::StartRange(from, to); }
    std::span<unsigned char> Next(std::uint32_t count) override {
        const std::span<unsigned char> bytes = platform::ReadBlock(count);
        platform::MoveBack(static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }
    void Changed(std::span<unsigned char> bytes) override { platform::WriteBlock(bytes); }
    bool PutOut() override {
        return platform::PutOut() && !file_.state.shared.letIn.load(std::memory_order_relaxed);
    }

  private:
    platform::ExclusiveFile& file_;
};

bool ReadThrough(std::uint64_t offset, std::span<unsigned char> into) {
    platform::StartRange(offset, offset + into.size());
    const std::span<unsigned char> got =
        platform::ReadBlock(static_cast<std::uint32_t>(into.size()));
    if (got.size() != into.size()) return false;
    std::copy(got.begin(), got.end(), into.begin());
    return true;
}

struct Progress {
    RecoveryProgress report = nullptr;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};
// The entry's recovery tells its bytes by a plain function.
Progress CurrentProgress;

void Advance(std::uint64_t bytes) {
    CurrentProgress.done += bytes;
    if (CurrentProgress.report != nullptr)
        CurrentProgress.report(CurrentProgress.done, CurrentProgress.total);
}

Reason ReasonOfRefusal(platform::Refusal refusal) {
    return refusal == platform::Refusal::InUse ? Reason::OpenElsewhere : Reason::OutOfReach;
}

// What a record's key verifier says of the key: a record of the first version has none.
enum class Verified { Yes, No, NoVerifier };

Verified VerifiedKey(const work_record::Header& header, const std::string& key) {
    if (header.version == work_record::FirstVersion) return Verified::NoVerifier;
    return KeyVerifier(key, header.seed) == header.keyVerifier ? Verified::Yes : Verified::No;
}

// One file the records name, recovered with the file open alone, as a job opens it.
struct LeftEntry {
    platform::RecordFile* record = nullptr;
    std::uint32_t slot = 0;
    RecordedFile file;
    bool keyVerified = false;
    bool checked = false;
    EntryPicture picture;
    Reason kept = Reason::InWorkByRunningJob;
    bool keptSet = false;

    work_record::Entry& Entry() const { return EntryAt(record->Bytes(), slot); }
    std::uint64_t Seed() const { return HeaderOf(*record).seed; }
    void Keep(Reason why) {
        kept = why;
        keptSet = true;
    }
};

// The record names the file by its device and index where the system gives them to the open,
// and by its path otherwise (one name on Windows).
bool SameFile(const platform::ExclusiveFile& file, const work_record::Entry& entry) {
    const platform::FileIdentity identity = file.Identity();
    if (identity.Known() && (identity.device != entry.device || identity.index != entry.index))
        return false;
    return file.Length() == entry.length;
}

// Opens the file and pictures it. False, with the reason kept, when that cannot be done.
// The job may have reached the file through a link given as its target: a link is followed only
// where the open tells which file it reached, so that no other file is ever changed.
platform::Refusal OpenRecorded(platform::ExclusiveFile& file, const std::string& path) {
    const platform::Refusal refusal = file.Open(path.c_str(), platform::LinkPolicy::Refuse);
    if (refusal == platform::Refusal::None) return refusal;
    if (file.Open(path.c_str(), platform::LinkPolicy::Follow) != platform::Refusal::None)
        return refusal;
    if (file.Identity().Known()) return platform::Refusal::None;
    file.Close();
    return platform::Refusal::Unreachable;
}

bool OpenAndPicture(LeftEntry& left, platform::ExclusiveFile& file, const KeyPattern& pattern) {
    const platform::Refusal refusal = OpenRecorded(file, left.file.path);
    if (refusal != platform::Refusal::None) {
        left.Keep(ReasonOfRefusal(refusal));
        return false;
    }
    if (!SameFile(file, left.Entry())) {
        left.Keep(Reason::ChangedSince);
        return false;
    }
    left.picture = PictureOf(left.Entry(), left.Seed(), pattern, ReadThrough);
    if (left.picture.verdict == EntryPicture::Verdict::Unreadable) {
        left.Keep(file.state.shared.endedEarly ? Reason::OpenElsewhere : Reason::OutOfReach);
        return false;
    }
    return true;
}

void Check(LeftEntry& left, const KeyPattern& pattern) {
    platform::ExclusiveFile file;
    left.checked = OpenAndPicture(left, file, pattern);
    if (file.IsOpen()) file.Close();
}

// A record is one job's, with one key: verified, or shown on any of its files, it is the key of
// all of them.
struct RecordKey {
    bool shown = false;
    bool contradicted = false;
};

RecordKey KeyOfRecord(const std::vector<LeftEntry>& entries, const platform::RecordFile* record) {
    RecordKey key;
    for (const LeftEntry& left : entries) {
        if (left.record != record) continue;
        key.shown = key.shown || left.keyVerified;
        if (!left.checked) continue;
        key.shown = key.shown || left.picture.keyShown;
        key.contradicted =
            key.contradicted || left.picture.verdict == EntryPicture::Verdict::Undecidable;
    }
    return key;
}

// Whether the recovery may go on with the file, the key being as its record shows it.
void Judge(LeftEntry& left, const RecordKey& key) {
    if (!left.checked) return;
    const bool decided = left.picture.verdict == EntryPicture::Verdict::Decided;
    if (key.shown) {
        if (!decided) left.Keep(Reason::Undecidable);
    } else if (key.contradicted) {
        left.Keep(Reason::AnotherKey);
    } else if (!decided) {
        left.Keep(Reason::Undecidable);
    } else if (!left.picture.encoded.Empty()) {
        // Encoded bytes nothing checks: another key would be combined with them.
        left.Keep(Reason::KeyNotShown);
    }
}

void RecordLetIn(work_record::Entry& entry, const platform::ExclusiveFile& file) {
    work_record::NameProgramLetIn(entry, platform::ProgramLetIn(file));
    std::atomic_ref<std::uint32_t>(entry.keptWhy)
        .store(static_cast<std::uint32_t>(work_record::KeptWhy::OtherProgramLetIn));
}

// The file is opened and pictured again: only a file that still shows what was checked is
// changed.
void Recover(LeftEntry& left, RecoveryWay way, const KeyPattern& pattern) {
    platform::ExclusiveFile file;
    const EntryPicture checked = left.picture;
    if (!OpenAndPicture(left, file, pattern)) {
        if (file.IsOpen()) file.Close();
        return;
    }
    if (!(left.picture.encoded == checked.encoded) || left.picture.verdict != checked.verdict) {
        file.Close();
        left.Keep(Reason::ChangedSince);
        return;
    }
    OpenFileBytes bytes(file);
    const EntryEnd end =
        RecoverEntry(left.Entry(), left.picture, way, left.Seed(), pattern, bytes, Advance);
    const bool letIn = file.state.shared.letIn.load() | file.Close();
    if (letIn && end != EntryEnd::Whole) RecordLetIn(left.Entry(), file);
    if (end == EntryEnd::Whole) return;
    if (end == EntryEnd::TooManyRegions) {
        left.Keep(Reason::Undecidable);
    } else {
        // A failed write ends the file early too: only one with room to spare was ended for
        // another program.
        const bool endedForAnother = file.state.shared.endedEarly && !file.state.shared.outOfRoom;
        left.Keep(letIn             ? Reason::LetIn
                  : endedForAnother ? Reason::OpenElsewhere
                                    : Reason::WriteFailed);
    }
}

void AddKept(RecoveryOutcome& outcome, const std::string& path, Reason reason) {
    outcome.kept.push_back({.path = path, .reason = reason});
}

// A record whose job died before it had written the record's header has no entry in use
// either: the header's magic is written last.
bool NothingRecorded(const platform::RecordFile& record) {
    if (IsRecord(record.Bytes(), record.Size())) {
        for (std::uint32_t slot = 0; slot < HeaderOf(record).entryCount; ++slot) {
            if (InUse(EntryAt(record.Bytes(), slot))) return false;
        }
        return true;
    }
    if (record.Bytes() == nullptr || record.Size() < work_record::RecordBytes(1)) return false;
    const work_record::Header& header = HeaderOf(record);
    if (std::any_of(std::begin(header.magic), std::end(header.magic),
                    [](char c) { return c != 0; }))
        return false;
    const auto entries = static_cast<std::uint32_t>((record.Size() - sizeof(work_record::Header)) /
                                                    sizeof(work_record::Entry));
    for (std::uint32_t slot = 0; slot < entries; ++slot) {
        if (InUse(EntryAt(record.Bytes(), slot))) return false;
    }
    return true;
}

// A process just killed lets go of its record a moment after it is gone (the system closes its
// files after its threads have ended): a record held is looked at again for a short while.
bool OpenLeftOnceLetGo(platform::RecordFile& record, const std::string& path) {
    constexpr int Looks = 20;
    for (int look = 0;; ++look) {
        if (record.OpenLeft(path) != platform::RecordFile::Opened::HeldByRunningJob) return true;
        if (look == Looks) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

std::vector<LeftFile> ListLeftFiles() {
    std::vector<LeftFile> left;
    for (const RecordSeen& record : ReadRecords()) {
        bool running = record.heldByRunningJob;
        if (running && !record.entries.empty()) {
            platform::RecordFile held;
            running = !OpenLeftOnceLetGo(held, record.path);
        }
        for (const RecordSeen::InUse& used : record.entries) {
            left.push_back({.file = RecordedFileOf(used.entry, running),
                            .encodedBytes = EncodedSpans(used.entry).Bytes()});
        }
    }
    return left;
}

void RemoveEmptyRecords() {
    for (const std::string& path : platform::RecordPaths()) {
        platform::RecordFile record;
        if (record.OpenLeft(path) == platform::RecordFile::Opened::Yes && NothingRecorded(record))
            record.Remove();
    }
}

RecoveryOutcome RecoverLeftFiles(RecoveryWay way, const std::string& key,
                                 RecoveryProgress progress) {
    RemoveEmptyRecords();
    RecoveryOutcome outcome;
    const KeyPattern pattern(key);
    std::vector<std::unique_ptr<platform::RecordFile>> records;
    std::vector<LeftEntry> entries;
    bool anyRefused = false;
    for (const RecordSeen& seen : ReadRecords()) {
        auto record = std::make_unique<platform::RecordFile>();
        const bool running = !OpenLeftOnceLetGo(*record, seen.path);
        if (running) {
            for (const RecordSeen::InUse& used : seen.entries)
                AddKept(outcome, RecordedFileOf(used.entry, true).path, Reason::InWorkByRunningJob);
            continue;
        }
        if (record->Bytes() == nullptr || !IsRecord(record->Bytes(), record->Size())) continue;
        // The verifier before any file: another job's files, of its own key, are not looked at.
        const Verified verified = VerifiedKey(HeaderOf(*record), key);
        anyRefused = anyRefused || verified == Verified::No;
        for (std::uint32_t slot = 0; slot < HeaderOf(*record).entryCount; ++slot) {
            const work_record::Entry& entry = EntryAt(record->Bytes(), slot);
            if (!InUse(entry)) continue;
            if (verified == Verified::No) {
                AddKept(outcome, RecordedFileOf(entry, false).path, Reason::AnotherKey);
                continue;
            }
            LeftEntry& left = entries.emplace_back();
            left.record = record.get();
            left.slot = slot;
            left.file = RecordedFileOf(entry, false);
            left.keyVerified = verified == Verified::Yes;
        }
        if (verified != Verified::No) records.push_back(std::move(record));
    }

    // Every file is checked against the key before any is changed.
    for (LeftEntry& left : entries) Check(left, pattern);
    bool anyShown = false;
    bool anyContradicted = false;
    for (const auto& record : records) {
        const RecordKey recordKey = KeyOfRecord(entries, record.get());
        anyShown = anyShown || recordKey.shown;
        anyContradicted = anyContradicted || recordKey.contradicted;
        for (LeftEntry& left : entries) {
            if (left.record == record.get()) Judge(left, recordKey);
        }
    }
    if (!anyShown && (anyContradicted || anyRefused)) {
        outcome.wrongKey = true;
        outcome.kept.clear();
        return outcome;
    }

    CurrentProgress = {.report = progress};
    for (const LeftEntry& left : entries) {
        if (!left.keptSet)
            CurrentProgress.total += BytesToChange(left.picture, left.file.length, way);
    }
    for (LeftEntry& left : entries) {
        if (!left.keptSet) Recover(left, way, pattern);
        if (left.keptSet) {
            AddKept(outcome, left.file.path, left.kept);
        } else {
            outcome.whole.push_back(left.file.path);
        }
    }
    for (const auto& record : records) {
        bool anyLeft = false;
        for (std::uint32_t slot = 0; slot < HeaderOf(*record).entryCount; ++slot)
            anyLeft = anyLeft || InUse(EntryAt(record->Bytes(), slot));
        if (anyLeft) {
            record->Flush();
            record->LetGo();
        } else {
            record->Remove();
        }
    }
    platform::ReleaseThreadsWindow();
    return outcome;
}
