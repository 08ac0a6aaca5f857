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

const Entry* EntryIn(const unsigned char* bytes, std::uint32_t slot) {
    return reinterpret_cast<const Entry*>(bytes + sizeof(Header) +
                                          std::size_t{slot} * sizeof(Entry));
}

// The job that writes the record publishes an entry's state after everything else in it.
bool InUse(const Entry& entry) {
    return __atomic_load_n(&entry.state, __ATOMIC_ACQUIRE) !=
           static_cast<std::uint32_t>(EntryState::Free);
}

// Held, and by this process, whose id it is named after: its own job's.
bool OwnRecord(const RecordSeen& record) {
    const std::string own = std::to_string(platform::ThisProcessId()) + "-";
    const std::size_t name = record.path.find_last_of("/\\") + 1;
    return record.heldByRunningJob && record.path.compare(name, own.size(), own) == 0;
}

using work_record::Direction;
using work_record::Span;

// Takes cut out of sorted spans apart from each other.
void CutOut(std::vector<Span>& spans, Span cut) {
    if (cut.from >= cut.to) return;
    std::vector<Span> left;
    for (const Span& span : spans) {
        if (span.to <= cut.from || span.from >= cut.to) {
            left.push_back(span);
            continue;
        }
        if (span.from < cut.from) left.push_back({span.from, cut.from});
        if (span.to > cut.to) left.push_back({cut.to, span.to});
    }
    spans = std::move(left);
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
        const Entry* entry = EntryIn(file.Bytes(), slot);
        if (!InUse(*entry)) continue;
        seen.entries.emplace_back();
        seen.entries.back().slot = slot;
        std::memcpy(&seen.entries.back().entry, entry, sizeof(Entry));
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

std::vector<Span> EncodedSpans(const Entry& entry) {
    std::vector<Span> spans;
    const auto state = static_cast<EntryState>(entry.state);
    if (state == EntryState::Transforming) {
        if (entry.takenEnd > 0) spans.push_back({0, std::min(entry.takenEnd, entry.length)});
        for (const work_record::Part& part : entry.parts) {
            if (part.direction == static_cast<std::uint32_t>(Direction::Transform))
                CutOut(spans, {std::max(part.reached, part.from), part.to});
        }
    } else if (state == EntryState::GivingBack) {
        const std::uint32_t count = std::min(entry.extentCount, work_record::ExtentsPerFile);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (entry.extents[i].from < entry.extents[i].to) spans.push_back(entry.extents[i]);
        }
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.from < b.from; });
        for (const work_record::Part& part : entry.parts) {
            if (part.direction == static_cast<std::uint32_t>(Direction::GiveBack))
                CutOut(spans, {part.from, std::min(part.reached, part.to)});
        }
    }
    return spans;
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
    const bool identified = identity.device != 0 || identity.index != 0;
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
