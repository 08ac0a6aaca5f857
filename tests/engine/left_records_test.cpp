// The records a job finds as it starts: every file an entry in use names is one the job leaves
// alone, whichever job's record it is, but for the job's own.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/left_records.h"
#include "faults.h"
#include "platform/exclusive_file.h"
#include "platform/record_file.h"

namespace {

using work_record::Entry;
using work_record::EntryState;
using work_record::Header;

struct Named {
    std::string path;
    EntryState state;
};

// A record of this process's making, as a job of process `processId` writes it.
std::unique_ptr<platform::RecordFile> MakeRecord(std::uint64_t processId,
                                                 const std::vector<Named>& files) {
    auto record = std::make_unique<platform::RecordFile>();
    if (!record->Create(work_record::RecordBytes)) throw std::runtime_error("no record");
    auto* header = reinterpret_cast<Header*>(record->Bytes());
    std::memcpy(header->magic, work_record::Magic, sizeof header->magic);
    header->version = work_record::Version;
    header->entryCount = work_record::EntriesPerRecord;
    header->processId = processId;
    auto* entries = reinterpret_cast<Entry*>(record->Bytes() + sizeof(Header));
    for (std::size_t i = 0; i < files.size(); ++i) {
        Entry& entry = entries[2 * i + 1];
        platform::ExclusiveFile file;
        if (file.Open(files[i].path.c_str(), platform::LinkPolicy::Refuse) !=
            platform::Refusal::None) {
            throw std::runtime_error("cannot open " + files[i].path);
        }
        entry.device = file.Identity().device;
        entry.index = file.Identity().index;
        entry.length = file.Length();
        const std::string absolute = platform::AbsolutePath(files[i].path.c_str());
        entry.pathBytes = static_cast<std::uint32_t>(absolute.size());
        std::memcpy(entry.path, absolute.c_str(), absolute.size() + 1);
        entry.keptWhy = static_cast<std::uint32_t>(work_record::KeptWhy::GiveBackFailed);
        entry.state = static_cast<std::uint32_t>(files[i].state);
    }
    return record;
}

class LeftRecordsTest : public ::testing::Test {
  protected:
    std::string MakeFile(const std::string& name) {
        const std::string path = fixture::Join(temp.Path(), name);
        fixture::WriteBytes(path, fixture::RandomBytes(5000, 1));
        return path;
    }

    bool Recorded(const std::string& path) {
        platform::ExclusiveFile file;
        EXPECT_EQ(file.Open(path.c_str(), platform::LinkPolicy::Refuse), platform::Refusal::None);
        return IsRecordedFile(file, path.c_str());
    }

    fixture::StateFolder state;
    fixture::TempFolder temp;
};

TEST_F(LeftRecordsTest, AFileIsRecordedWhileAnEntryOfAnotherJobsRecordNamesIt) {
    const std::string left = MakeFile("left"), done = MakeFile("done"), inWork = MakeFile("work"),
                      own = MakeFile("own"), other = MakeFile("other");
    // A job that died, or kept a file: its record let go.
    MakeRecord(1, {{left, EntryState::GivingBack}, {done, EntryState::Free}})->LetGo();
    // A running job's, and this process's own, both held.
    const auto running =
        MakeRecord(platform::ThisProcessId() + 1, {{inWork, EntryState::Transforming}});
    const auto ownRecord = MakeRecord(platform::ThisProcessId(), {{own, EntryState::Transforming}});
    LoadRecordedFiles();
    EXPECT_TRUE(Recorded(left));
    EXPECT_FALSE(Recorded(done));
    EXPECT_FALSE(Recorded(own));
    EXPECT_FALSE(Recorded(other));
#ifdef _WIN32
    // A running job shares its record with no one; its files are held by it meanwhile.
    EXPECT_FALSE(Recorded(inWork));
#else
    EXPECT_TRUE(Recorded(inWork));
#endif

    const std::vector<RecordSeen> records = ReadRecords();
    ASSERT_EQ(records.size(), 2U);
    for (const RecordSeen& record : records) {
        const bool isRunning = record.path == running->Path();
        EXPECT_EQ(record.heldByRunningJob, isRunning) << record.path;
        if (!record.readable) continue;
        ASSERT_EQ(record.entries.size(), 1U) << record.path;
        EXPECT_EQ(record.entries[0].slot, 1U);
        const RecordedFile file = RecordedFileOf(record.entries[0].entry, record.heldByRunningJob);
        EXPECT_EQ(file.path, platform::AbsolutePath((isRunning ? inWork : left).c_str()));
        EXPECT_EQ(file.length, 5000U);
        EXPECT_EQ(file.why, work_record::KeptWhy::GiveBackFailed);
    }
}

TEST_F(LeftRecordsTest, NoRecordAndAnUnreadableOneNameNoFile) {
    const std::string path = MakeFile("file");
    LoadRecordedFiles();
    EXPECT_FALSE(Recorded(path));
    // Cut short: its entries would lie beyond its end.
    auto record = MakeRecord(1, {{path, EntryState::Transforming}});
    auto* header = reinterpret_cast<Header*>(record->Bytes());
    EXPECT_TRUE(IsRecord(record->Bytes(), record->Size()));
    EXPECT_FALSE(IsRecord(record->Bytes(), sizeof(Header) + sizeof(Entry)));
    header->version = work_record::Version + 1;
    EXPECT_FALSE(IsRecord(record->Bytes(), record->Size()));
    record->LetGo();
    LoadRecordedFiles();
    EXPECT_FALSE(Recorded(path));
}

}  // namespace
