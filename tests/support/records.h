#pragma once

// The records of files in work as a test reads them: what a file is, byte for byte, once what
// its entry tells is undone, as a recovery would undo it.

#include <optional>
#include <string>
#include <vector>

#include "engine/record/left_records.h"
#include "files.h"

namespace fixture {

// The file's bytes before the job that keeps the entry changed any: the bytes the entry tells as
// encoded combined with the key once more, each block of a window in flight decided by its check
// value. Empty where a block cannot be decided: the record does not tell the file as it is.
std::optional<Bytes> BeforeTheJob(const work_record::Entry& entry, std::uint64_t seed,
                                  const Bytes& now, const std::string& key);

// Every entry in use of every record in the state folder, with its record.
struct SeenEntry {
    std::string recordPath;
    bool heldByRunningJob = false;
    std::uint64_t seed = 0;
    const work_record::Entry* entry = nullptr;
    std::string path;
};
class RecordsNow {
  public:
    // withOwn: this process's own records too, where the system lets them be read (not on
    // Windows, where a running job shares its record with no one).
    explicit RecordsNow(bool withOwn = false);
    const std::vector<SeenEntry>& Entries() const { return entries_; }
    std::size_t RecordCount() const { return records_.size(); }
    // The one entry naming the file, or null.
    const SeenEntry* Of(const std::string& path) const;

  private:
    std::vector<RecordSeen> records_;
    std::vector<SeenEntry> entries_;
};

}  // namespace fixture
