#include "engine/record/left_records.h"

#include <algorithm>
#include <cstring>

#include "platform/record_file.h"

namespace {

using work_record::Entry;
using work_record::EntryState;
using work_record::Header;

// Loaded before the job's passes begin, and only read while they run.
std::vector<RecordedFile> Loaded;

// Held, and by this process, whose id it is named after: its own job's.
bool OwnRecord(const RecordSeen& record) {
    return record.heldByRunningJob && platform::NamedAfterThisProcess(record.path);
}

RecordSeen ReadRecord(const std::string& path) {
    RecordSeen seen;
    seen.path = path;
    platform::RecordFile file;
    if (file.Read(path, seen.heldByRunningJob) != platform::RecordFile::Opened::Yes) return seen;
    if (!IsRecord(file.Bytes(), file.Size())) return seen;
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
           header->version == work_record::Version &&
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
    Loaded.clear();
    for (const RecordSeen& record : ReadRecords()) {
        for (const RecordSeen::InUse& inUse : record.entries)
            Loaded.push_back(RecordedFileOf(inUse.entry, record.heldByRunningJob));
    }
}

bool IsRecordedFile(const platform::ExclusiveFile& file, const char* path) {
    if (Loaded.empty()) return false;
    const platform::FileIdentity identity = file.Identity();
    const bool identified = identity.Known();
    const std::string absolute =
        identified || path == nullptr ? std::string{} : platform::AbsolutePath(path);
    return std::any_of(Loaded.begin(), Loaded.end(), [&](const RecordedFile& recorded) {
        if (identified)
            return recorded.device == identity.device && recorded.index == identity.index;
        return !absolute.empty() && recorded.path == absolute;
    });
}

bool IsRecordedFile(const platform::ExclusiveFile& file) {
    return IsRecordedFile(file, nullptr);
}
