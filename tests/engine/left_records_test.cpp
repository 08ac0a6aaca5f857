// The records a job finds as it starts: every file an entry in use names is one the job leaves
// alone, whichever job's record it is, but for the job's own.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/record/block_check.h"
#include "engine/record/left_records.h"
#include "faults.h"
#include "platform/exclusive_file.h"
#include "platform/record_file.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

using work_record::Entry;
using work_record::EntryState;
using work_record::Header;
constexpr std::uint32_t Entries = 4;

struct Named {
    std::string path;
    EntryState state;
};

// A record of this process's making, as a job of process `processId` writes it.
std::unique_ptr<platform::RecordFile> MakeRecord(std::uint64_t processId,
                                                 const std::vector<Named>& files) {
    auto record = std::make_unique<platform::RecordFile>();
    if (record->Create(work_record::RecordBytes(Entries)).Failed())
        throw std::runtime_error("no record");
    auto* header = reinterpret_cast<Header*>(record->Bytes());
    std::memcpy(header->magic, work_record::Magic, sizeof header->magic);
    header->version = work_record::Version;
    header->entryCount = Entries;
    header->processId = processId;
    auto* entries = reinterpret_cast<Entry*>(record->Bytes() + sizeof(Header));
    std::vector<std::uint64_t> devices;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Entry& entry = entries[2 * i + 1];
        platform::ExclusiveFile file;
        if (file.Open(files[i].path.c_str(), platform::LinkPolicy::Refuse) !=
            platform::Refusal::None) {
            throw std::runtime_error("cannot open " + files[i].path);
        }
        entry.device = file.Identity().device;
        if (std::find(devices.begin(), devices.end(), entry.device) == devices.end())
            devices.push_back(entry.device);
        entry.index = file.Identity().index;
        entry.length = file.Length();
        const std::string absolute = platform::AbsolutePath(files[i].path.c_str());
        entry.pathBytes = static_cast<std::uint32_t>(absolute.size());
        std::memcpy(entry.path, absolute.c_str(), absolute.size() + 1);
        entry.keptWhy = static_cast<std::uint32_t>(work_record::KeptWhy::GiveBackFailed);
        entry.state = static_cast<std::uint32_t>(files[i].state);
    }
    // Named after the devices of its files, as a job names its record, so that a job looks in it.
    if (!record->NameDevices(devices)) throw std::runtime_error("cannot name the record");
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
    // This process's own record, held; and one it hands over, held, as another running job's,
    // where a running job's record can be read at all (not on Windows, where it is shared with
    // no one: its files are held by that job meanwhile).
    const auto ownRecord = MakeRecord(platform::ThisProcessId(), {{own, EntryState::Transforming}});
    const std::string runningPath = fixture::Join(state.RecordFolder(), "1-1.record");
    std::size_t recordsFound = 1;
#ifndef _WIN32
    const auto running =
        MakeRecord(platform::ThisProcessId(), {{inWork, EntryState::Transforming}});
    std::filesystem::rename(running->Path(), runningPath);
    recordsFound = 2;
#endif
    LoadRecordedFiles();
    EXPECT_TRUE(Recorded(left));
    EXPECT_FALSE(Recorded(done));
    EXPECT_FALSE(Recorded(own));
    EXPECT_FALSE(Recorded(other));
    EXPECT_EQ(Recorded(inWork), recordsFound == 2);

    const std::vector<RecordSeen> records = ReadRecords();
    ASSERT_EQ(records.size(), recordsFound);
    for (const RecordSeen& record : records) {
        const bool isRunning = record.path == runningPath;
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

// What a recovery computes with xxHash itself, however the job's threads compute it.
TEST(BlockCheckTest, IsXxh3OfTheBlockWithTheRecordsSeed) {
    const fixture::Bytes bytes = fixture::RandomBytes(1024, 5);
    for (const std::uint64_t seed : {0ULL, 1ULL, 0x9E3779B97F4A7C15ULL}) {
        for (std::size_t length = 1; length <= bytes.size(); length += 37) {
            ASSERT_EQ(BlockCheck(bytes.data(), length, seed),
                      XXH3_64bits_withSeed(bytes.data(), length, seed))
                << length << " bytes, seed " << seed;
        }
        EXPECT_EQ(BlockCheck(bytes.data(), 1024, seed),
                  XXH3_64bits_withSeed(bytes.data(), 1024, seed));
    }
}

}  // namespace
