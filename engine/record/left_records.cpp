#include "engine/record/left_records.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/record_file.h"

namespace {

using work_record::Entry;
using work_record::EntryState;
using work_record::Header;

// The records in the state folder as the job began, read only once a file of the job is on a
// device one of their names may hold files of: a job over files of other devices reads none.
// Then every one is read at once, so that the files named are either none or all of them.
struct LoadedRecords {
    std::mutex guard;
    std::vector<std::string> unread;
    std::vector<RecordedFile> files;
    // Set once nothing is left unread: from then on files is only read, with no lock.
    std::atomic<bool> allRead{true};
    std::atomic<std::uint64_t> generation{0};
};
LoadedRecords Loaded;

// The device this thread last found no unread record's name to hold, as the records were
// loaded for this job.
struct DeviceLeftOut {
    std::uint64_t device = 0;
    std::uint64_t generation = 0;
};
thread_local DeviceLeftOut LeftOut;

// Held, and by this process, whose id it is named after: its own job's.
bool OwnRecord(const RecordSeen& record) {
    return record.heldByRunningJob && platform::NamedAfterThisProcess(record.path);
}

// A running job's record may grow between the look at its length and the look at its header:
// then it is read again, at its new length.
bool ReadWhole(platform::RecordFile& file, const std::string& path, bool& heldByRunningJob) {
    for (int look = 0; look < 2; ++look) {
        if (file.Read(path, heldByRunningJob) != platform::RecordFile::Opened::Yes) return false;
        if (IsRecord(file.Bytes(), file.Size())) return true;
        if (!heldByRunningJob) return false;
    }
    return false;
}

RecordSeen ReadRecord(const std::string& path) {
    RecordSeen seen;
    seen.path = path;
    platform::RecordFile file;
    if (!ReadWhole(file, path, seen.heldByRunningJob)) return seen;
    seen.readable = true;
    std::memcpy(&seen.header, file.Bytes(), sizeof(Header));
    for (std::uint32_t slot = 0; slot < seen.header.entryCount; ++slot) {
        const Entry& entry = work_record::EntryAt(file.Bytes(), slot);
        if (!work_record::InUse(entry)) continue;
        seen.entries.emplace_back();
        seen.entries.back().slot = slot;
        std::memcpy(&seen.entries.back().entry, &entry, sizeof(Entry));
    }
    return seen;
}

}  // namespace

bool IsRecord(const unsigned char* bytes, std::size_t size) {
    if (bytes == nullptr || size < sizeof(Header)) return false;
    const auto* header = reinterpret_cast<const Header*>(bytes);
    return std::memcmp(header->magic, work_record::Magic, sizeof header->magic) == 0 &&
           header->version >= work_record::FirstVersion &&
           header->version <= work_record::Version &&
           header->entryCount <= (size - sizeof(Header)) / sizeof(Entry);
}

std::vector<RecordSeen> ReadRecords(bool withOwn) {
    std::vector<RecordSeen> records;
    for (const std::string& path : platform::RecordPaths()) {
        RecordSeen record = ReadRecord(path);
        if (withOwn || !OwnRecord(record)) records.push_back(std::move(record));
    }
    return records;
}

RecordedFile RecordedFileOf(const Entry& entry, bool heldByRunningJob) {
    RecordedFile file;
    file.path.assign(entry.path, std::min(entry.pathBytes, work_record::PathBytes - 1));
    file.device = entry.device;
    file.index = entry.index;
    file.length = entry.length;
    file.why = static_cast<work_record::KeptWhy>(entry.keptWhy);
    file.letInProgram.assign(entry.letInProgram,
                             strnlen(entry.letInProgram, work_record::ProgramNameBytes));
    file.heldByRunningJob = heldByRunningJob;
    return file;
}

void LoadRecordedFiles() {
    std::lock_guard guard(Loaded.guard);
    Loaded.generation.fetch_add(1);
    Loaded.files.clear();
    Loaded.unread = platform::RecordPaths();
    Loaded.allRead.store(Loaded.unread.empty(), std::memory_order_release);
}

namespace {

// The guard is held. A file the system gives no identity of may be named by any record.
bool AnyUnreadMayHold(const platform::FileIdentity& identity) {
    return !identity.Known() ||
           std::any_of(Loaded.unread.begin(), Loaded.unread.end(), [&](const std::string& path) {
               return platform::MayHoldDevice(path, identity.device);
           });
}

// The guard is held.
void ReadEveryRecord() {
    for (const std::string& path : Loaded.unread) {
        const RecordSeen record = ReadRecord(path);
        if (OwnRecord(record)) continue;
        for (const RecordSeen::InUse& inUse : record.entries)
            Loaded.files.push_back(RecordedFileOf(inUse.entry, record.heldByRunningJob));
    }
    Loaded.unread.clear();
    Loaded.allRead.store(true, std::memory_order_release);
}

bool NamedIn(const std::vector<RecordedFile>& files, const platform::FileIdentity& identity,
             const char* path) {
    if (files.empty()) return false;
    const bool identified = identity.Known();
    const std::string absolute =
        identified || path == nullptr ? std::string{} : platform::AbsolutePath(path);
    return std::any_of(files.begin(), files.end(), [&](const RecordedFile& recorded) {
        if (identified)
            return recorded.device == identity.device && recorded.index == identity.index;
        return !absolute.empty() && recorded.path == absolute;
    });
}

}  // namespace

bool IsRecordedFile(const platform::ExclusiveFile& file, const char* path) {
    const platform::FileIdentity identity = file.Identity();
    if (Loaded.allRead.load(std::memory_order_acquire))
        return NamedIn(Loaded.files, identity, path);
    const std::uint64_t generation = Loaded.generation.load(std::memory_order_relaxed);
    if (identity.Known() && LeftOut.device == identity.device && LeftOut.generation == generation)
        return false;
    std::lock_guard guard(Loaded.guard);
    if (!Loaded.allRead.load(std::memory_order_relaxed)) {
        if (!AnyUnreadMayHold(identity)) {
            LeftOut = {identity.device, generation};
            return false;
        }
        ReadEveryRecord();
    }
    return NamedIn(Loaded.files, identity, path);
}

bool IsRecordedFile(const platform::ExclusiveFile& file) {
    return IsRecordedFile(file, nullptr);
}
