#include "engine/record/work_record.h"

// The record's bookkeeping: the job's records and their entries, taken and freed or kept; each
// thread's part of a file; the check values of its window and where its writes reached; the
// proofs of the key. The steps of a give-back are in giving_back.cpp.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/record/block_check.h"
#include "engine/record/entries.h"
#include "engine/record/file_in_record.h"
#include "platform/file_window.h"
#include "platform/record_file.h"

using namespace work_record;

struct work_record::Record {
    platform::RecordFile file;
    std::array<FileInRecord, EntriesPerRecord> files;
    bool kept = false;
};

namespace {

struct JobRecord {
    std::mutex guard;
    bool active = false;
    std::vector<std::unique_ptr<Record>> records;
    // Changed as a job's record begins and ends: a spare entry of another job is never used.
    std::atomic<std::uint64_t> generation{0};
};

JobRecord Job;

// The entry this thread last freed, still taken, for its next file: no lock per file. Its job
// ends only once no file is in work, so it never goes while in use.
struct SpareEntry {
    FileInRecord* file = nullptr;
    std::uint64_t generation = 0;
};
thread_local SpareEntry Spare;

// The part this thread writes, and what it knows of its window without reading the record.
struct ThreadPart {
    FileInRecord* file = nullptr;
    Part* part = nullptr;
    std::uint64_t seed = 0;
    std::uint64_t windowStart = 0;
    std::uint32_t windowBlocks = 0;
    bool transforms = false;
};

thread_local ThreadPart Current;

std::unique_ptr<Record> NewRecord() {
    auto record = std::make_unique<Record>();
    if (!record->file.Create(RecordBytes)) return nullptr;
    auto& header = *reinterpret_cast<Header*>(record->file.Bytes());
    std::random_device random;
    header.version = Version;
    header.entryCount = EntriesPerRecord;
    header.seed = std::uint64_t{random()} << 32 | random();
    header.processId = platform::ThisProcessId();
    header.startedAt =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    for (std::size_t slot = 0; slot < EntriesPerRecord; ++slot) {
        FileInRecord& file = record->files[slot];
        file.record = record.get();
        file.entry = &EntryAt(record->file.Bytes(), static_cast<std::uint32_t>(slot));
        file.seed = header.seed;
    }
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(header.magic, Magic, sizeof header.magic);
    return record;
}

// The guard is held. A kept entry is never taken again by this job.
FileInRecord* TakeEntry() {
    for (const auto& record : Job.records) {
        for (FileInRecord& file : record->files) {
            if (!file.taken) return &file;
        }
    }
    std::unique_ptr<Record> record = NewRecord();
    if (record == nullptr) return nullptr;
    Job.records.push_back(std::move(record));
    return &Job.records.back()->files[0];
}

void FreeEntry(FileInRecord& file) {
    if (Spare.file == nullptr) {
        Spare = {&file, Job.generation.load(std::memory_order_relaxed)};
        return;
    }
    std::lock_guard guard(Job.guard);
    file.taken = false;
}

FileInRecord* TakeSpareEntry() {
    FileInRecord* spare = Spare.file;
    Spare.file = nullptr;
    return spare != nullptr && Spare.generation == Job.generation.load() ? spare : nullptr;
}

void FillEntry(FileInRecord& file, const platform::ExclusiveFile& opened, const std::string& path) {
    Entry& entry = *file.entry;
    for (std::uint32_t slot = 0; slot < PartsPerFile; ++slot) {
        if ((file.partsUsed & (1U << slot)) != 0) ClearPart(entry.parts[slot]);
    }
    file.partsUsed = file.partsKept = 0;
    file.partsTaken.store(0, std::memory_order_relaxed);
    file.proofsTaken.store(false, std::memory_order_relaxed);
    file.lastWindowsSet = 0;
    file.kept = false;
    entry.keptWhy = Code(KeptWhy::None);
    entry.device = opened.Identity().device;
    entry.index = opened.Identity().index;
    entry.length = opened.Length();
    entry.takenEnd = 0;
    entry.extentCount = 0;
    entry.proofCount = 0;
    entry.letInProcess = 0;
    entry.letInProgram[0] = '\0';
    entry.pathBytes = static_cast<std::uint32_t>(path.size());
    std::memcpy(entry.path, path.c_str(), path.size() + 1);
    Publish(entry.state, Code(EntryState::Transforming));
}

// The first window of the file done in full lends a few of its check values, of blocks now
// encoded, to tell the job's key from another.
void TakeProofs(ThreadPart& at, std::uint64_t end) {
    if (!at.transforms || end <= at.windowStart) return;
    const auto whole = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(at.windowBlocks, (end - at.windowStart) / RecordBlockSize));
    if (whole == 0 || at.file->proofsTaken.load(std::memory_order_relaxed) ||
        at.file->proofsTaken.exchange(true)) {
        return;
    }
    Entry& entry = *at.file->entry;
    const std::uint32_t count = std::min(whole, FirstWindowProofs);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t block = k * whole / count;
        entry.proofs[k] = {at.windowStart + std::uint64_t{block} * RecordBlockSize,
                           at.part->checks[block]};
    }
    Publish(entry.proofCount, count);
}

void NoteLastWindow(ThreadPart& at, std::uint64_t end) {
    if (!at.transforms || at.windowBlocks == 0 || end <= at.windowStart) return;
    const auto slot = static_cast<std::uint32_t>(at.part - at.file->entry->parts);
    at.file->lastWindows[slot] = {at.windowStart, at.part->checks[0]};
    std::atomic_ref<std::uint32_t>(at.file->lastWindowsSet).fetch_or(1U << slot);
}

}  // namespace

// direction None first, so that the record never pairs the old fields with the new ones.
void work_record::StartPart(FileInRecord& file, std::uint32_t slot, Span span,
                            Direction direction) {
    Part& part = file.entry->parts[slot];
    ClearPart(part);
    part.from = span.from;
    part.to = span.to;
    part.reached = span.from;
    part.windowStart = span.from;
    Publish(part.direction, Code(direction));
    file.partsUsed |= 1U << slot;
    Current = {.file = &file,
               .part = &part,
               .seed = file.seed,
               .windowStart = span.from,
               .windowBlocks = 0,
               .transforms = direction == Direction::Transform};
    platform::file_window::ListenToWrites(RecordWrittenTo);
}

void BeginWorkRecord() {
    std::lock_guard guard(Job.guard);
    Job.generation.fetch_add(1);
    Job.records.clear();
    std::unique_ptr<Record> record = NewRecord();
    Job.active = record != nullptr;
    if (Job.active) Job.records.push_back(std::move(record));
}

void EndWorkRecord() {
    std::lock_guard guard(Job.guard);
    Job.generation.fetch_add(1);
    for (const auto& record : Job.records) {
        if (record->kept) {
            record->file.LetGo();
        } else {
            record->file.Remove();
        }
    }
    Job.records.clear();
    Job.active = false;
}

FileInRecord* RecordFileInWork(const platform::ExclusiveFile& file, const char* path) {
    const std::string absolute = platform::AbsolutePath(path);
    if (absolute.empty() || absolute.size() >= PathBytes) return nullptr;
    FileInRecord* taken = TakeSpareEntry();
    if (taken == nullptr) {
        std::lock_guard guard(Job.guard);
        if (!Job.active) return nullptr;
        taken = TakeEntry();
        if (taken == nullptr) return nullptr;
        taken->taken = true;
    }
    FillEntry(*taken, file, absolute);
    return taken;
}

EncodedRegions EndFileRecord(FileInRecord* file, FileOutcome outcome,
                             const platform::OtherProgram* letIn) {
    const bool otherProgramLetIn = letIn != nullptr;
    LeaveRecord();
    EncodedRegions regions;
    if (file == nullptr) return regions;
    Entry& entry = *file->entry;
    const bool mayBeKept =
        outcome == FileOutcome::PartlyDone || (otherProgramLetIn && outcome != FileOutcome::Done);
    const ByteSpans encoded = mayBeKept ? EncodedSpans(entry) : ByteSpans{};
    const std::vector<Span>& spans = encoded.Spans();
    const bool leftPartlyDone = outcome == FileOutcome::PartlyDone || !spans.empty();
    if (!leftPartlyDone) {
        Publish(entry.state, Code(EntryState::Free));
        FreeEntry(*file);
        return regions;
    }
    if (letIn != nullptr) {
        NameProgramLetIn(entry, *letIn);
        regions.letInProcess = entry.letInProcess;
        std::memcpy(regions.letInProgram, entry.letInProgram, sizeof regions.letInProgram);
    }
    Publish(entry.keptWhy,
            Code(otherProgramLetIn ? KeptWhy::OtherProgramLetIn : KeptWhy::GiveBackFailed));
    {
        std::lock_guard guard(Job.guard);
        file->kept = true;
        file->record->kept = true;
    }
    regions.count = static_cast<std::uint32_t>(std::min(spans.size(), RegionsNamed));
    std::copy_n(spans.begin(), regions.count, regions.spans);
    regions.more = spans.size() > RegionsNamed;
    regions.length = entry.length;
    return regions;
}

void RecordWholeFile(FileInRecord* file) {
    if (file == nullptr) return;
    StartPart(*file, 0, {0, file->entry->length}, Direction::Transform);
    file->partsTaken.store(1, std::memory_order_relaxed);
    Publish(file->entry->takenEnd, file->entry->length);
}

bool JoinRanges(FileInRecord* file) {
    if (file == nullptr) return true;
    const std::uint32_t slot = file->partsTaken.fetch_add(1);
    if (slot >= PartsPerFile) return false;
    Current = {.file = file, .seed = file->seed};
    Current.part = &file->entry->parts[slot];
    return true;
}

void LeaveRecord() {
    Current = {};
    platform::file_window::ListenToWrites(nullptr);
}

RangeTaking::RangeTaking(FileInRecord* file) : file_(Current.part != nullptr ? file : nullptr) {
    if (file_ != nullptr) file_->rangeGuard.lock();
}

RangeTaking::~RangeTaking() {
    if (file_ != nullptr) file_->rangeGuard.unlock();
}

// The part tells the range before takenEnd covers it: a range counted as taken is never one
// whose part is missing.
void RangeTaking::Took(std::uint64_t from, std::uint64_t to) {
    if (file_ == nullptr) return;
    Entry& entry = *file_->entry;
    const auto slot = static_cast<std::uint32_t>(Current.part - entry.parts);
    StartPart(*file_, slot, {from, to}, Direction::Transform);
    Publish(entry.takenEnd, std::max(entry.takenEnd, to));
}

void RecordBlock(const unsigned char* block, std::uint32_t length) {
    ThreadPart& at = Current;
    if (at.part == nullptr || at.windowBlocks == WindowBlocks) return;
    at.part->checks[at.windowBlocks] = BlockCheck(block, length, at.seed);
    Publish(at.part->windowBlocks, ++at.windowBlocks);
    std::atomic_thread_fence(std::memory_order_release);
}

void RecordWrittenTo(std::uint64_t end) {
    ThreadPart& at = Current;
    if (at.part == nullptr) return;
    Publish(at.part->reached, end);
    TakeProofs(at, end);
    NoteLastWindow(at, end);
    Publish(at.part->windowBlocks, 0U);
    Publish(at.part->windowStart, end);
    at.windowStart = end;
    at.windowBlocks = 0;
}
