#include "engine/record/work_record.h"

// The record's bookkeeping: the job's records and their entries, taken and freed or kept; each
// thread's part of a file; the check values of its window and where its writes reached; the
// proofs of the key. The steps of a give-back are in giving_back.cpp.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/job.h"
#include "engine/record/block_check.h"
#include "engine/record/entries.h"
#include "engine/record/file_in_record.h"
#include "platform/enumeration.h"
#include "platform/file_window.h"
#include "platform/path_limits.h"
#include "platform/record_file.h"

using namespace work_record;

struct work_record::Record {
    platform::RecordFile file;
    // One for each entry, where it is mapped: never moved, as the job's threads point into them.
    std::deque<FileInRecord> files;
    // The devices of every file the record has named, as its name tells them.
    std::vector<std::uint64_t> devices;
    bool kept = false;
};

namespace {

struct JobRecord {
    std::mutex guard;
    // Made by PrepareWorkRecord before the job's worker starts, and taken as its pass begins.
    std::unique_ptr<Record> prepared;
    std::unique_ptr<Record> record;
    // Changed as a job's record begins and ends: a spare entry of another job is never used.
    std::atomic<std::uint64_t> generation{0};
    // Where the job's relative paths start from, looked up as its pass begins.
    std::string workingFolder;
};

JobRecord Job;

// The entry this thread last freed, still taken, for its next file: no lock per file. Its job
// ends only once no file is in work, so it never goes while in use.
struct SpareEntry {
    FileInRecord* file = nullptr;
    std::uint64_t generation = 0;
};
thread_local SpareEntry Spare;

// The device this thread last found named in its job's record: no lock for each file of it.
struct NamedDevice {
    std::uint64_t device = 0;
    std::uint64_t generation = 0;
};
thread_local NamedDevice LastNamed;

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

Header& HeaderOf(Record& record) {
    return *reinterpret_cast<Header*>(record.file.Bytes());
}

// Entries from the record's count on, mapped and zeros, made the record's: the count is
// published after them, for a reader of the record in another process.
void AddEntries(Record& record, std::uint32_t count) {
    Header& header = HeaderOf(record);
    for (std::uint32_t slot = header.entryCount; slot < count; ++slot) {
        FileInRecord& file = record.files.emplace_back();
        file.record = &record;
        file.entry = reinterpret_cast<Entry*>(record.file.At(RecordBytes(slot), sizeof(Entry)));
        file.seed = header.seed;
    }
    Publish(header.entryCount, count);
}

struct NewRecord {
    std::unique_ptr<Record> record;
    platform::RecordFailure failure;
};

// Its header whole, with the key's verifier, before the magic that makes it a record.
NewRecord MakeRecord(const std::string& key, std::uint32_t entries) {
    NewRecord made{.record = std::make_unique<Record>(), .failure = {}};
    Record& record = *made.record;
    made.failure = record.file.Create(RecordBytes(entries));
    if (made.failure.Failed()) {
        made.record.reset();
        return made;
    }
    Header& header = HeaderOf(record);
    std::random_device random;
    header.version = Version;
    header.seed = std::uint64_t{random()} << 32 | random();
    header.keyVerifier = KeyVerifier(key, header.seed);
    header.processId = platform::ThisProcessId();
    header.startedAt =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    AddEntries(record, entries);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(header.magic, Magic, sizeof header.magic);
    return made;
}

// Twice the entries it has, its room taken before any is mapped; false where there is not the
// room.
bool GrowRecord(Record& record) {
    const std::uint32_t count = HeaderOf(record).entryCount;
    const std::uint32_t grown = count + std::max(count, 1U);
    if (!record.file.Grow(RecordBytes(grown))) return false;
    AddEntries(record, grown);
    return true;
}

// The guard is held. Where the file's device is not yet in the record's name, it is named
// before the entry: a later job looks only into the records named after its files' devices.
bool DeviceNamed(Record& record, std::uint64_t device) {
    if (std::find(record.devices.begin(), record.devices.end(), device) != record.devices.end())
        return true;
    std::vector<std::uint64_t> devices = record.devices;
    devices.push_back(device);
    if (!record.file.NameDevices(devices)) return false;
    record.devices = std::move(devices);
    return true;
}

// The guard is held. A kept entry is never taken again by this job.
FileInRecord* TakeEntry(Record& record) {
    for (FileInRecord& file : record.files) {
        if (!file.taken) return &file;
    }
    const std::size_t count = record.files.size();
    return GrowRecord(record) ? &record.files[count] : nullptr;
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

namespace {

// A path of the longest the system takes fits an entry where the system's paths are short
// (POSIX); elsewhere one given, and the folder it is relative to, may not.
std::string PathTooLong(const JobPlan& plan) {
    if constexpr (2 * platform::PathCapacity <= PathBytes) return {};
    for (const std::string& target : plan.Targets()) {
        if (platform::AbsolutePath(target.c_str()).size() >= PathBytes) return target;
    }
    return {};
}

std::uint32_t EntriesFor(const JobPlan& plan, int fileWorkers) {
    const bool anyFolder =
        std::any_of(plan.Targets().begin(), plan.Targets().end(),
                    [](const std::string& target) { return platform::IsFolderPattern(target); });
    // The walk's own thread has a file of its own too.
    return anyFolder ? static_cast<std::uint32_t>(std::max(fileWorkers, 1)) + 1 : 1;
}

}  // namespace

RecordRefusal PrepareWorkRecord(const JobPlan& plan, int fileWorkers) {
    RecordRefusal refusal{.failure = {}, .bytes = 0, .pathTooLong = PathTooLong(plan)};
    if (refusal.Refused()) return refusal;
    const std::uint32_t entries = EntriesFor(plan, fileWorkers);
    NewRecord made = MakeRecord(plan.Key(), entries);
    refusal.failure = made.failure;
    refusal.bytes = RecordBytes(entries);
    std::lock_guard guard(Job.guard);
    if (Job.prepared != nullptr) Job.prepared->file.Remove();
    Job.prepared = std::move(made.record);
    return refusal;
}

bool BeginWorkRecord() {
    std::unique_ptr<Record> prepared;
    {
        std::lock_guard guard(Job.guard);
        prepared = std::move(Job.prepared);
    }
    if (prepared == nullptr) prepared = MakeRecord(Key, 1).record;
    std::lock_guard guard(Job.guard);
    Job.generation.fetch_add(1);
    Job.record = std::move(prepared);
    Job.workingFolder = platform::WorkingFolder();
    return Job.record != nullptr;
}

void EndWorkRecord() {
    std::lock_guard guard(Job.guard);
    Job.generation.fetch_add(1);
    for (std::unique_ptr<Record>* record : {&Job.record, &Job.prepared}) {
        if (*record == nullptr) continue;
        if ((*record)->kept) {
            (*record)->file.LetGo();
        } else {
            (*record)->file.Remove();
        }
        record->reset();
    }
}

bool KeepsWorkRecord() {
    std::lock_guard guard(Job.guard);
    return Job.record != nullptr;
}

namespace {

// The guard is held.
bool NameDeviceOnce(Record& record, std::uint64_t device) {
    if (!DeviceNamed(record, device)) return false;
    LastNamed = {device, Job.generation.load(std::memory_order_relaxed)};
    return true;
}

bool DeviceAlreadyNamed(std::uint64_t device) {
    return LastNamed.device == device &&
           LastNamed.generation == Job.generation.load(std::memory_order_relaxed);
}

}  // namespace

FileInRecord* RecordFileInWork(const platform::ExclusiveFile& file, const char* path) {
    const std::string absolute = platform::AbsolutePath(path, Job.workingFolder);
    if (absolute.empty() || absolute.size() >= PathBytes) return nullptr;
    const std::uint64_t device = file.Identity().device;
    FileInRecord* taken = TakeSpareEntry();
    if (taken == nullptr || !DeviceAlreadyNamed(device)) {
        std::lock_guard guard(Job.guard);
        if (Job.record == nullptr || !NameDeviceOnce(*Job.record, device)) {
            if (taken != nullptr) taken->taken = false;
            return nullptr;
        }
        if (taken == nullptr) taken = TakeEntry(*Job.record);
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
