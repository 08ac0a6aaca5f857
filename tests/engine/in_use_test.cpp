// Files other programs use while a job runs, each through a real process. Vespra must leave
// alone a file open anywhere else, as the share mode does on Windows, and one it cannot tell
// about (a file it may not lease); let a program that opens the file meanwhile in only once the
// file is done whole or given back; and never let another program's changes drag a transform
// along or be overwritten with stale bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/passes/encode_job.h"
#include "engine/passes/file_ranges.h"
#include "job_fixture.h"
#include "job_pause.h"
#include "platform/exclusive_file.h"

namespace {

using fixture::Bytes;
using fixture::Encoded;
using fixture::ReadBytes;
using fixture::SameBytes;

const std::string Finished = "ShowMessage(Кодировка закончена!, Состояние)";
std::string OneSkipped(const std::string& path) {
    return "ShowMessage(Кодировка закончена!\n\nПропущено файлов: 1 (заняты другой программой, "
           "только для чтения или недоступны).\n" +
           path + ", Состояние)";
}

constexpr std::size_t Window = 512 * 1024;
// Only a guard: another program gets in within milliseconds of the file being let go.
constexpr int GuardMilliseconds = 120000;
// Long enough that the system never lets another program in while a job that holds it off is
// merely slow.
constexpr int LeastLeaseBreakSeconds = 10;

// The job's completion text, which comes third from the end of what it did.
std::string Told(const fixture::RecordingDisplay& display) {
    return display.operations[display.operations.size() - 3];
}

// Whoever runs the job: the test's own process, which owns the files or is root and so may
// lease any file, or an unprivileged user, who may lease none of them.
enum class Runner { Owner, AnotherUser };

struct Holding {
    const char* name;
    Runner runner;
    // Makes the file, or the database, at path and has another process hold it.
    std::function<std::shared_ptr<void>(const std::string& path)> hold;
};

void PrintTo(const Holding& holding, std::ostream* out) {
    *out << holding.name;
}

std::shared_ptr<void> Held(const std::string& path, fixture::Hold how) {
    fixture::WriteBytes(path, fixture::RandomBytes(3 * Window + 100, 5));
    return std::make_shared<fixture::HeldElsewhere>(path, how);
}

// Pages enough that a commit rewrites only a few of them.
const std::string Rows =
    "CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
    "< 1000) INSERT INTO t SELECT randomblob(200) FROM n;";

std::shared_ptr<void> InATransaction(const std::string& database) {
    fixture::RunSqlite(database, Rows);
    return std::make_shared<fixture::SqliteTransaction>(database, "INSERT INTO t VALUES (1);");
}

const Holding Holdings[] = {
    {"OpenForReading", Runner::Owner,
     [](const std::string& path) { return Held(path, fixture::Hold::OpenForReading); }},
    {"OpenForWriting", Runner::Owner,
     [](const std::string& path) { return Held(path, fixture::Hold::OpenForWriting); }},
    {"Mapped", Runner::Owner,
     [](const std::string& path) { return Held(path, fixture::Hold::Mapped); }},
    {"RecordLocked", Runner::Owner,
     [](const std::string& path) { return Held(path, fixture::Hold::RecordLocked); }},
    {"SqliteTransaction", Runner::Owner, InATransaction},
    // A file that is not the user's cannot be had alone, so it is never changed, even when no
    // other program holds it: under locks alone one that merely has it open would not be seen.
    {"RecordLockedForAnotherUser", Runner::AnotherUser,
     [](const std::string& path) { return Held(path, fixture::Hold::RecordLocked); }},
    {"SqliteTransactionForAnotherUser", Runner::AnotherUser, InATransaction},
    {"OpenForReadingForAnotherUser", Runner::AnotherUser,
     [](const std::string& path) { return Held(path, fixture::Hold::OpenForReading); }},
    {"NotHeldForAnotherUser", Runner::AnotherUser,
     [](const std::string& path) {
         fixture::WriteBytes(path, fixture::RandomBytes(3 * Window + 100, 5));
         return std::shared_ptr<void>();
     }},
};

class InUseElsewhere : public fixture::JobFixture, public ::testing::WithParamInterface<Holding> {};

TEST_P(InUseElsewhere, IsLeftAloneByBothPassesAndTold) {
    const std::string path = Path("held");
    std::shared_ptr<void> holder = GetParam().hold(path);
    const Bytes before = ReadBytes(path);
    Target(path);
    Key = "\x3C\xE1";

    auto runTheJob = [this, &path] {
        RunWindowJob();
        if (display.operations[2] != "SetProgressMaximum(1)") return 1;  // nothing measured
        return Told(display) == OneSkipped(path) ? 0 : 2;
    };
    int result = -1;
    if (GetParam().runner == Runner::Owner) {
        result = runTheJob();
    } else {
        result = fixture::RunAsAnotherUser(temp.Path(), runTheJob);
        if (result == fixture::NotPossibleHere) GTEST_SKIP() << "only root can become another user";
    }
    EXPECT_EQ(result, 0) << "1: the file was measured, 2: the completion text did not tell it";
    EXPECT_TRUE(SameBytes(ReadBytes(path), before));
}

INSTANTIATE_TEST_SUITE_P(Holdings, InUseElsewhere, ::testing::ValuesIn(Holdings),
                         [](const ::testing::TestParamInfo<Holding>& info) {
                             return std::string(info.param.name);
                         });

using InUseTest = fixture::JobFixture;

// The database stays whole once SQLite has committed what it was writing.
TEST_F(InUseTest, ASqliteDatabaseInATransactionIsWholeAfterTheCommit) {
    const std::string database = Path("database");
    fixture::RunSqlite(database, Rows);
    fixture::SqliteTransaction transaction(database, "INSERT INTO t VALUES (1);");
    Target(database);
    Key = "\x3C\xE1";
    RunWindowJob();
    transaction.Commit();

    EXPECT_EQ(fixture::RunSqlite(database, "PRAGMA integrity_check; SELECT count(*) FROM t;"),
              "ok\n1001\n");
}

// The locks this process holds on the file (FLOCK, OFDLCK, LEASE...), as its own descriptors of
// it list them, and whether its lease is being broken, which it is for as long as another program
// waits in its open. One small read per descriptor: the system's whole list is read a page at a
// time, and lines are skipped where other processes change their locks meanwhile.
struct HeldLocks {
    std::set<std::string> kinds;
    bool leaseBreaking = false;
};

HeldLocks LocksOn(const std::string& path) {
    struct stat file {};
    stat(path.c_str(), &file);
    HeldLocks held;
    for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat opened {};
        if (stat(descriptor.path().c_str(), &opened) != 0 || opened.st_dev != file.st_dev ||
            opened.st_ino != file.st_ino) {
            continue;
        }
        std::ifstream info("/proc/self/fdinfo/" + descriptor.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("lock:", 0) != 0) continue;
            std::istringstream fields(line.substr(5));
            std::string number, kind, state;
            fields >> number >> kind >> state;
            held.kinds.insert(kind);
            held.leaseBreaking = held.leaseBreaking || (kind == "LEASE" && state == "BREAKING");
        }
    }
    return held;
}

// Holding the lease, Vespra is told when another program opens the file; the system would
// end it for that, unless told otherwise. The other program waits until the file is done, as
// on Windows it would be refused, for as long as the system lets a lease holder keep it; by
// then Vespra holds the file's locks too. It asks with the first window written and the second
// about to be read, more done than left, and still waits in its open as the second is changed.
TEST_F(InUseTest, AProgramOpeningTheFileDuringTheTransformWaitsUntilTheFileIsDone) {
    const fixture::LeaseBreakTimeKept kept;
    int leaseBreakSeconds = 0;
    std::ifstream("/proc/sys/fs/lease-break-time") >> leaseBreakSeconds;
    if (leaseBreakSeconds < LeastLeaseBreakSeconds) {
        GTEST_SKIP() << "this system takes a lease back after " << leaseBreakSeconds << " s";
    }
    const std::string path = Path("file");
    const Bytes plain = fixture::RandomBytes(Window + 5000, 6);
    fixture::WriteBytes(path, plain);
    const Bytes marker = {'w', 'r', 'i', 't', 't', 'e', 'n'};
    fixture::ActsElsewhere writer([&path, &marker] {
        int file = open(path.c_str(), O_RDWR);
        if (file >= 0 && pwrite(file, marker.data(), marker.size(), 0) > 0) close(file);
    });
    bool waitedAsAsked = false;
    const fixture::JobPause secondWindow(
        {fixture::JobPause::Place::BeforeWindow, 1, Window},
        [&](std::uint64_t) { waitedAsAsked = fixture::AskedAndWaitingForLease(writer, path); });
    HeldLocks inTheSecondWindow;
    display.onStepProgress = [&](int steps) {
        if (steps == Window / BlockSize + 1) inTheSecondWindow = LocksOn(path);
    };
    Target(path);
    Key = "\x71\x0E\xB8";

    RunWindowJob();

    ASSERT_TRUE(waitedAsAsked) << "the other program did not wait for the file";
    ASSERT_TRUE(writer.Done(GuardMilliseconds)) << "the other program never got in";
    EXPECT_TRUE(inTheSecondWindow.leaseBreaking)
        << "the other program got in before the file was done";
    EXPECT_EQ(inTheSecondWindow.kinds, (std::set<std::string>{"FLOCK", "LEASE", "OFDLCK"}));
    EXPECT_EQ(Told(display), Finished);
    Bytes expected = Encoded(plain, Key);
    std::copy(marker.begin(), marker.end(), expected.begin());
    EXPECT_TRUE(SameBytes(ReadBytes(path), expected));
}

// Threads lease a file each. The notice of a lease break does not say for which file: the one
// asked for must take its locks, even when another was leased after the notice came, and the
// other file takes none.
TEST_F(InUseTest, OfFilesLeasedOnSeveralThreadsTheOneAskedForTakesItsLocks) {
    const fixture::LeaseBreakTimeKept kept;
    const std::string asked = Path("asked");
    const std::string other = Path("other");
    fixture::WriteBytes(asked, fixture::RandomBytes(2 * Window, 1));
    fixture::WriteBytes(other, fixture::RandomBytes(2 * Window, 2));
    fixture::ActsElsewhere opener([&asked] {
        int file = open(asked.c_str(), O_RDWR);
        if (file >= 0) close(file);
    });
    std::promise<void> askedOpen, otherOpen, askedInSecondWindow, checked;
    std::thread holder([&] {
        platform::ExclusiveFile file;
        EXPECT_EQ(file.Open(asked.c_str(), platform::LinkPolicy::Follow), platform::Refusal::None);
        platform::ReadBlock(BlockSize);
        askedOpen.set_value();
        otherOpen.get_future().wait();
        for (std::size_t read = BlockSize; read <= Window; read += BlockSize) {
            platform::ReadBlock(BlockSize);
        }
        askedInSecondWindow.set_value();
        checked.get_future().wait();
        file.Close();
    });
    askedOpen.get_future().wait();
    const bool openerWaited = fixture::AskedAndWaitingForLease(opener, asked);
    platform::ExclusiveFile file;
    ASSERT_EQ(file.Open(other.c_str(), platform::LinkPolicy::Follow), platform::Refusal::None);
    platform::ReadBlock(BlockSize);
    otherOpen.set_value();
    askedInSecondWindow.get_future().wait();
    const std::set<std::string> locksOnAsked = LocksOn(asked).kinds;
    const std::set<std::string> locksOnOther = LocksOn(other).kinds;
    checked.set_value();
    holder.join();
    file.Close();

    EXPECT_TRUE(openerWaited) << "the other program was not kept waiting";
    EXPECT_TRUE(opener.Done(GuardMilliseconds)) << "the other program never got in";
    EXPECT_EQ(locksOnAsked, (std::set<std::string>{"FLOCK", "LEASE", "OFDLCK"}));
    EXPECT_EQ(locksOnOther, (std::set<std::string>{"LEASE"}));
}

// Once the system's lease-break time has run out, it lets the other program in before the file
// is done. From then on nothing more is written to the file, nor given back: it holds what the
// other program found in it, with that program's changes, and no further than the length it had
// when opened is transformed; the file is named as opened elsewhere. The program is let in, and
// done, while the job is held with two windows written and every thread at its next window.
struct Change {
    const char* name;
    std::size_t size;
    // Made through the other program's own descriptor of the file, open for writing.
    std::function<void(int file)> make;
    // What the file must hold afterwards, given what the other program found in it.
    std::function<Bytes(const Bytes& found)> after;
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

const Bytes Appended = fixture::RandomBytes(4 * Window, 8);

const Change Changes[] = {
    {"AppendedTo", 8 * Window,
     [](int file) {
         if (lseek(file, 0, SEEK_END) < 0 || write(file, Appended.data(), Appended.size()) <= 0)
             _exit(1);
     },
     [](const Bytes& found) {
         Bytes expected = found;
         expected.insert(expected.end(), Appended.begin(), Appended.end());
         return expected;
     }},
    // Not grown back with stale bytes.
    {"Truncated", 4 * Window,
     [](int file) {
         if (ftruncate(file, 0) != 0) _exit(1);
     },
     [](const Bytes&) { return Bytes{}; }},
};

Bytes ReadThrough(int file) {
    Bytes found(static_cast<std::size_t>(lseek(file, 0, SEEK_END)));
    return pread(file, found.data(), found.size(), 0) == static_cast<ssize_t>(found.size())
               ? found
               : Bytes{};
}

// With its first two windows encoded, of its length in MiB when opened.
std::string OneOpenedElsewhere(const std::string& path, std::size_t length) {
    return "ShowMessage(Кодировка закончена!\n\nОткрыто другой программой до конца обработки "
           "файлов: 1:\n" +
           path + " (закодировано: 0-1 MiB из " + std::to_string(length >> 20) +
           " MiB), Состояние)";
}

class ChangedElsewhere : public fixture::JobFixture,
                         public ::testing::WithParamInterface<Change> {};

TEST_P(ChangedElsewhere, AfterTheSystemLetItIn) {
    const std::string path = Path("file");
    const std::string seen = Path("seen");
    const Bytes plain = fixture::RandomBytes(GetParam().size, 7);
    fixture::WriteBytes(path, plain);
    const Change& change = GetParam();
    fixture::ActsElsewhere other([&change, &path, &seen] {
        const int file = open(path.c_str(), O_RDWR);
        if (file < 0) _exit(1);
        fixture::WriteBytes(seen, ReadThrough(file));
        change.make(file);
        close(file);
    });
    bool letIn = false;
    bool possible = true;
    const fixture::JobPause twoWindowsWritten(
        {fixture::JobPause::Place::BeforeWindow, 1, 2 * Window}, [&](std::uint64_t) {
            possible = fixture::PossibleHere([&] {
                fixture::LeaseBreakTime shortly(1);
                letIn = fixture::AskedAndWaitingForLease(other, path);
            });
            letIn = letIn && other.Done(GuardMilliseconds);
            StopRequested = 1;
        });
    display.recordSteps = false;
    Target(path);
    Key = "\xD2\x47\x19";

    RunWindowJob();

    if (!possible) GTEST_SKIP() << "the lease-break time cannot be set here";
    ASSERT_TRUE(letIn) << "the other program was not let in";
    EXPECT_LE(display.steps - 1, static_cast<int>(plain.size() / BlockSize))
        << "more blocks transformed than the file had when opened";
    EXPECT_EQ(Told(display), OneOpenedElsewhere(path, plain.size()));
    Bytes twoWindowsDone = plain;
    const Bytes encoded = Encoded(plain, Key);
    std::copy(encoded.begin(), encoded.begin() + 2 * Window, twoWindowsDone.begin());
    const Bytes found = ReadBytes(seen);
    EXPECT_TRUE(SameBytes(found, twoWindowsDone));
    EXPECT_TRUE(SameBytes(ReadBytes(path), change.after(found)));
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedElsewhere, ::testing::ValuesIn(Changes),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             return std::string(info.param.name);
                         });

// A program that opens the file mid-transform waits. When less is done than is left, what was
// written is given back, which lets it in sooner, and it finds the file as it was; otherwise the
// file is finished first, and it finds the file done whole.
struct Opening {
    const char* name;
    std::uint64_t length;
    // Asked for as the first window at or past this offset is about to be read; while the program
    // asks, the other threads wait at their next window.
    std::uint64_t atOffset;
    bool givenBack;
    // Above zero: the file is split into ranges this long on the job's threads, a window each.
    std::uint64_t rangeBytes = 0;
    // The ranges changed through the file's mapping rather than through each thread's window.
    bool mapped = false;
};

void PrintTo(const Opening& opening, std::ostream* out) {
    *out << opening.name;
}

constexpr std::uint64_t InRanges = 4 << 20;
constexpr std::uint64_t RangeBytes = 192 << 10;

// Threads take ranges in the file's order: when one is about to begin at the offset, every range
// before it has been begun, and at most one range per other thread is still in flight.
const Opening Openings[] = {
    // Two of eight windows are on disk as the third is about to be read.
    {"WithLessDoneThanLeft", 8 * Window, 2 * Window, true},
    {"WithMoreDoneThanLeft", 8 * Window, 5 * Window, false},
    {"InRangesWithLessDoneThanLeft", InRanges, InRanges / 4, true, RangeBytes},
    {"InRangesWithMoreDoneThanLeft", InRanges, InRanges * 7 / 8, false, RangeBytes},
    {"MappedWithLessDoneThanLeft", InRanges, InRanges / 4, true, RangeBytes, true},
    {"MappedWithMoreDoneThanLeft", InRanges, InRanges * 7 / 8, false, RangeBytes, true},
};

class OpenedMidFile : public fixture::JobFixture, public ::testing::WithParamInterface<Opening> {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        UseMapping(GetParam().mapped);
        if (GetParam().rangeBytes == 0) return;
        settings.splitFilesFrom = 1 << 20;
        settings.rangeBytes = GetParam().rangeBytes;
    }
};

TEST_P(OpenedMidFile, TheFileIsGivenBackOrFinishedBeforeTheProgramGetsIn) {
    const fixture::LeaseBreakTimeKept kept;
    const std::string path = Path("file");
    const std::string seen = Path("seen");
    const Bytes plain = fixture::RandomBytes(GetParam().length, 9);
    fixture::WriteBytes(path, plain);
    const Bytes marker = {'w', 'r', 'i', 't', 't', 'e', 'n'};
    fixture::ActsElsewhere other([&] {
        fixture::WriteBytes(seen, ReadBytes(path));
        fixture::WriteBytesAt(path, GetParam().length / 2, marker);
    });
    bool waited = false;
    const fixture::JobPause asked(
        {fixture::JobPause::Place::BeforeWindow, 1, GetParam().atOffset},
        [&](std::uint64_t) { waited = fixture::AskedAndWaitingForLease(other, path); });
    display.recordSteps = false;
    Target(path);
    Key = "\x0D\xB3\x6E\x21";

    RunWindowJob();

    ASSERT_TRUE(waited) << "the other program did not wait for the file";
    ASSERT_TRUE(other.Done(GuardMilliseconds));
    const Bytes done = GetParam().givenBack ? plain : Encoded(plain, Key);
    EXPECT_EQ(Told(display), GetParam().givenBack ? OneSkipped(path) : Finished);
    EXPECT_TRUE(SameBytes(ReadBytes(seen), done));
    Bytes after = done;
    std::copy(marker.begin(), marker.end(), after.begin() + GetParam().length / 2);
    EXPECT_TRUE(SameBytes(ReadBytes(path), after));
}

INSTANTIATE_TEST_SUITE_P(Openings, OpenedMidFile, ::testing::ValuesIn(Openings),
                         [](const ::testing::TestParamInfo<Opening>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
