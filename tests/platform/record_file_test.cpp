// The files of the record of files in work: made private in the state folder, held for as long
// as their process has them, found again after it has let go or died.

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "faults.h"
#include "platform/record_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using Opened = platform::RecordFile::Opened;

// Written in full, a record would take 6,144 blocks of 512 bytes, which the sparseness check below
// must stay under.
constexpr std::size_t RecordBytes = 3 * 1024 * 1024;

bool Listed(const std::string& path) {
    const std::vector<std::string> paths = platform::RecordPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

bool AllZeros(const platform::RecordFile& record) {
    return std::all_of(record.Bytes(), record.Bytes() + record.Size(),
                       [](unsigned char byte) { return byte == 0; });
}

TEST(RecordFileTest, ARecordIsHeldWhileItsProcessHasItAndFoundAgainOnceLetGo) {
    fixture::StateFolder state;
    platform::RecordFile record;
    ASSERT_FALSE(record.Create(RecordBytes).Failed());
    ASSERT_EQ(record.Size(), RecordBytes);
    EXPECT_TRUE(AllZeros(record));
    EXPECT_EQ(platform::RecordFolder(false), state.RecordFolder());
    EXPECT_EQ(record.Path().rfind(state.RecordFolder(), 0), 0U) << record.Path();
    const std::string named = std::to_string(platform::ThisProcessId()) + "-";
    EXPECT_EQ(record.Path().compare(state.RecordFolder().size() + 1, named.size(), named), 0)
        << record.Path();
    EXPECT_TRUE(Listed(record.Path()));
    record.Bytes()[RecordBytes - 1] = 7;

    const std::string path = record.Path();
    platform::RecordFile other;
    EXPECT_EQ(other.OpenLeft(path), Opened::HeldByRunningJob);
    bool held = false;
#ifdef _WIN32
    EXPECT_EQ(other.Read(path, held), Opened::HeldByRunningJob);
#else
    ASSERT_EQ(other.Read(path, held), Opened::Yes);
    EXPECT_EQ(other.Bytes()[RecordBytes - 1], 7);
    other.LetGo();
#endif
    EXPECT_TRUE(held);

    record.LetGo();
    EXPECT_TRUE(Listed(path));
    ASSERT_EQ(other.Read(path, held), Opened::Yes);
    EXPECT_FALSE(held);
    ASSERT_EQ(other.OpenLeft(path), Opened::Yes);
    EXPECT_EQ(other.Bytes()[RecordBytes - 1], 7);
    EXPECT_EQ(record.OpenLeft(path), Opened::HeldByRunningJob);
    other.Remove();
    EXPECT_FALSE(Listed(path));
    EXPECT_EQ(other.OpenLeft(path), Opened::Gone);
}

#ifndef _WIN32
// Killed, or ended without a word: the system lets go of the record, which stays.
TEST(RecordFileTest, TheRecordOfAProcessThatDiedIsNoLongerHeld) {
    fixture::StateFolder state;
    const int result = fixture::RunInProcessOfItsOwn([] {
        static platform::RecordFile record;
        if (record.Create(RecordBytes).Failed()) return 1;
        record.Bytes()[0] = 1;
        std::_Exit(0);
        return 0;
    });
    ASSERT_EQ(result, 0);
    const std::vector<std::string> paths = platform::RecordPaths();
    ASSERT_EQ(paths.size(), 1U);
    platform::RecordFile left;
    ASSERT_EQ(left.OpenLeft(paths[0]), Opened::Yes);
    EXPECT_EQ(left.Bytes()[0], 1);
    left.Remove();
    EXPECT_TRUE(platform::RecordPaths().empty());
}
#endif

// Grown, the bytes it had stay where they were in memory and in the file, and those added are
// zeros with their room taken; another reader finds the whole.
TEST(RecordFileTest, AGrownRecordKeepsItsBytesAndTakesTheRoomOfThoseAdded) {
    fixture::StateFolder state;
    platform::RecordFile record;
    ASSERT_FALSE(record.Create(5000).Failed());
    unsigned char* first = record.Bytes();
    first[4999] = 3;
    for (const std::size_t grown : {std::size_t{70000}, std::size_t{300000}}) {
        const std::size_t before = record.Size();
        ASSERT_TRUE(record.Grow(grown));
        ASSERT_EQ(record.Size(), grown);
        EXPECT_EQ(record.Bytes(), first);
        unsigned char* added = record.At(before, grown - before);
        ASSERT_NE(added, nullptr);
        EXPECT_TRUE(std::all_of(added, added + (grown - before),
                                [](unsigned char byte) { return byte == 0; }));
        added[grown - before - 1] = 9;
    }
    EXPECT_EQ(record.At(299999, 2), nullptr);
#ifndef _WIN32
    struct stat file {};
    ASSERT_EQ(stat(record.Path().c_str(), &file), 0);
    EXPECT_GE(file.st_blocks * 512, 300000);
    platform::RecordFile reader;
    bool held = false;
    ASSERT_EQ(reader.Read(record.Path(), held), Opened::Yes);
    ASSERT_EQ(reader.Size(), 300000U);
    EXPECT_EQ(reader.Bytes()[4999], 3);
    EXPECT_EQ(reader.Bytes()[69999], 9);
    EXPECT_EQ(reader.Bytes()[299999], 9);
#endif
}

// A record's name says the devices of the files it has named; the first version's names none,
// and so may hold any.
TEST(RecordFileTest, ARecordsNameTellsTheDevicesItMayHoldFilesOf) {
    fixture::StateFolder state;
    platform::RecordFile record;
    ASSERT_FALSE(record.Create(4096).Failed());
    EXPECT_FALSE(platform::MayHoldDevice(record.Path(), 0xfe01));
    ASSERT_TRUE(record.NameDevices({0xfe01, 0x2a}));
    EXPECT_TRUE(Listed(record.Path()));
    EXPECT_EQ(platform::RecordPaths().size(), 1U);
    EXPECT_TRUE(platform::NamedAfterThisProcess(record.Path()));
    struct Case {
        const char* name;
        std::uint64_t device;
        bool mayHold;
    };
    const std::string own = record.Path().substr(record.Path().find_last_of("/\\") + 1);
    const Case cases[] = {
        {own.c_str(), 0xfe01, true},         {own.c_str(), 0x2a, true},
        {own.c_str(), 0x2b, false},          {"12-34.record", 0x2b, true},
        {"12-34+.record", 0, false},         {"12-34+fe01.record", 0xfe01, true},
        {"12-34+fe01.record", 0xfe0, false}, {"12-34+zz.record", 7, true},
    };
    for (const Case& one : cases)
        EXPECT_EQ(platform::MayHoldDevice(one.name, one.device), one.mayHold) << one.name;
}

TEST(RecordFileTest, TheStateFolderIsMadeWhereTheUserSaysAndOnlyWhenAsked) {
    fixture::StateFolder state;
    EXPECT_EQ(platform::RecordFolder(false), "");
    EXPECT_TRUE(platform::RecordPaths().empty());
    EXPECT_EQ(platform::RecordFolder(true), state.RecordFolder());
#ifndef _WIN32
    platform::RecordFile record;
    ASSERT_FALSE(record.Create(RecordBytes).Failed());
    struct stat folder {};
    struct stat file {};
    ASSERT_EQ(stat(state.RecordFolder().c_str(), &folder), 0);
    ASSERT_EQ(stat(record.Path().c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700U);
    EXPECT_EQ(file.st_mode & 0777, 0600U);
    // Every page has its room: no write through the mapping can meet a full disk.
    EXPECT_GE(file.st_blocks * 512, static_cast<long long>(RecordBytes));
#endif
}

#ifndef _WIN32
// A folder open to others would let them read the records or put their own in.
TEST(RecordFileTest, AStateFolderOpenToOthersIsMadePrivateFirst) {
    fixture::StateFolder state;
    ASSERT_EQ(platform::RecordFolder(true), state.RecordFolder());
    ASSERT_EQ(chmod(state.RecordFolder().c_str(), 0777), 0);
    EXPECT_EQ(platform::RecordFolder(true), state.RecordFolder());
    struct stat folder {};
    ASSERT_EQ(stat(state.RecordFolder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700U);
}
#endif

}  // namespace
