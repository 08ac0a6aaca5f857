// A large file split into ranges ends done whole or as it was, over all its ranges: a write that
// fails in one range, or another program opening the file while its ranges are in work, gives
// back what every range wrote, or finishes the file when more is done than left.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/encode_job.h"
#include "engine/file_ranges.h"
#include "engine/job.h"
#include "job_fixture.h"

namespace {

using fixture::Bytes;
using fixture::Encoded;
using fixture::Join;
using fixture::ReadBytes;
using fixture::SameBytes;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

const std::string Finished = "ShowMessage(Кодировка закончена!, Состояние)";
std::string OneSkipped(const std::string& path) {
    return "ShowMessage(Кодировка закончена!\n\nПропущено файлов: 1 (заняты другой программой, "
           "только для чтения или недоступны).\n" +
           path + ", Состояние)";
}

std::string Told(const fixture::RecordingDisplay& display) {
    return display.operations[display.operations.size() - 3];
}

class SplitFileFaultTest : public fixture::JobFixture {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        SplitFilesFrom = 1 * MiB;
        RangeBytes = 192 * KiB;
        display.recordSteps = false;
    }
    void TearDown() override {
        SplitFilesFrom = DefaultSplitFilesFrom;
        RangeBytes = DefaultRangeBytes;
        JobFixture::TearDown();
    }
};

struct RangeFault {
    const char* name;
    std::uint64_t fileSystem;
    std::uint64_t data;
    std::uint64_t holes;
    int atStep;
    std::function<void(const std::string& folder, int job)> act;
};

void PrintTo(const RangeFault& fault, std::ostream* out) {
    *out << fault.name;
}

const RangeFault RangeFaults[] = {
    // The holes fit when the file is opened; once the file system is full, the ranges that fill
    // them fail, while those over data already there go on.
    {"FreeSpaceTakenMeanwhile", 6 * MiB, 2 * MiB, 2 * MiB + 500, 40,
     [](const std::string& folder, int) { fixture::FillFileSystem(folder); }},
    // The limit falls in the middle of a range and of a block; the ranges after it fail at once.
    {"FileSizeLimitLoweredMeanwhile", 16 * MiB, 4 * MiB + 900, 0, 40,
     [](const std::string&, int job) { fixture::LimitFileSizeOf(job, 1 * MiB + 100); }},
};

class FailingMidRange : public SplitFileFaultTest,
                        public ::testing::WithParamInterface<RangeFault> {};

TEST_P(FailingMidRange, GivesBackEveryRangeWritten) {
    const RangeFault& fault = GetParam();
    const std::string folder = Path("small");
    fixture::MakeFolder(folder);
    auto runTheJob = [&] {
        const std::string path = Join(folder, "file");
        Bytes plain = fixture::RandomBytes(static_cast<std::size_t>(fault.data), 4);
        fixture::WriteBytes(path, plain);
        if (fault.holes > 0 && truncate(path.c_str(), static_cast<off_t>(fault.data + fault.holes)))
            return 10;
        plain.resize(static_cast<std::size_t>(fault.data + fault.holes), 0);
        const int job = getpid();
        fixture::ActsElsewhere other([&] { fault.act(folder, job); });
        display.onStepProgress = [&](int steps) {
            if (steps == fault.atStep) other.Act(10000);
        };
        Target(path);
        Key = "\xA7\x31\x5C\xE9\x02\x6B\xD4";
        EncodeThreadProc(nullptr);
        if (Told(display) != OneSkipped(path)) return 1;
        return fixture::ReadBytes(path) == plain ? 0 : 2;
    };
    const int result = fixture::RunOnSmallFileSystem(folder, fault.fileSystem, runTheJob);
    if (result == fixture::NotPossibleHere) GTEST_SKIP() << "no file system of its own here";
    EXPECT_EQ(result, 0) << "1: the completion text did not tell the file skipped, 2: the file "
                            "is not as it was";
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingMidRange, ::testing::ValuesIn(RangeFaults),
                         [](const ::testing::TestParamInfo<RangeFault>& info) {
                             return std::string(info.param.name);
                         });

bool LeaseWaitedFor(const std::string& path) {
    for (int tries = 0; tries < 2000; ++tries) {
        if (fixture::LeaseOn(path).waitedFor) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The other program asks while a thread steps the bar, and the others wait at their next step
// meanwhile: what is done when they go on is about what that step says.
struct Asking {
    const char* name;
    int atStep;
    bool givenBack;
};

void PrintTo(const Asking& asking, std::ostream* out) {
    *out << asking.name;
}

constexpr std::uint64_t AskedLength = 4 * MiB;
constexpr int AskedBlocks = static_cast<int>(AskedLength / 1024);

const Asking Askings[] = {
    {"WithLessDoneThanLeft", AskedBlocks / 8, true},
    {"WithMoreDoneThanLeft", AskedBlocks * 7 / 8, false},
};

class AskedForMidRange : public SplitFileFaultTest, public ::testing::WithParamInterface<Asking> {};

TEST_P(AskedForMidRange, IsGivenBackOrFinishedOverEveryRangeBeforeTheProgramGetsIn) {
    const std::string path = Path("file");
    const std::string seen = Path("seen");
    const Bytes plain = fixture::RandomBytes(AskedLength, 8);
    fixture::WriteBytes(path, plain);
    const Bytes marker = {'o', 'p', 'e', 'n', 'e', 'd'};
    fixture::ActsElsewhere other([&] {
        fixture::WriteBytes(seen, ReadBytes(path));
        fixture::WriteBytesAt(path, AskedLength / 2, marker);
    });
    bool waited = false;
    display.onStepProgress = [&](int steps) {
        if (steps != GetParam().atStep) return;
        other.Ask();
        waited = LeaseWaitedFor(path);
    };
    Target(path);
    Key = "\x3C\x8D\x50\x1B";

    EncodeThreadProc(nullptr);

    ASSERT_TRUE(waited) << "the other program did not wait for the file";
    ASSERT_TRUE(other.Done(10000));
    const Bytes done = GetParam().givenBack ? plain : Encoded(plain, Key);
    EXPECT_EQ(Told(display), GetParam().givenBack ? OneSkipped(path) : Finished);
    EXPECT_TRUE(SameBytes(ReadBytes(seen), done));
    Bytes after = done;
    std::copy(marker.begin(), marker.end(), after.begin() + AskedLength / 2);
    EXPECT_TRUE(SameBytes(ReadBytes(path), after));
}

INSTANTIATE_TEST_SUITE_P(Askings, AskedForMidRange, ::testing::ValuesIn(Askings),
                         [](const ::testing::TestParamInfo<Asking>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
