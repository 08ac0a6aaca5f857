// A large file is split into ranges on several threads: what it ends as, the steps of the bar
// and a stop are those of one thread. Files from a megabyte on are split here, into ranges that
// are not a multiple of the window the back end reads through.

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/passes/encode_job.h"
#include "engine/passes/file_ranges.h"
#include "engine/passes/file_workers.h"
#include "job_fixture.h"
#include "job_pause.h"

namespace {

using fixture::Bytes;
using fixture::Encoded;
using fixture::Join;
using fixture::ReadBytes;
using fixture::SameBytes;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

const std::string Finished = "ShowMessage(Кодировка закончена!, Состояние)";

std::string Told(const fixture::RecordingDisplay& display) {
    return display.operations[display.operations.size() - 3];
}

class SplitFileTest : public fixture::JobFixture {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        settings.splitFilesFrom = 1 * MiB;
        settings.rangeBytes = 192 * KiB;
        display.recordSteps = false;
    }

    // Runs the job as a user would; the threads that stepped the bar are recorded.
    void RunJob() {
        display.steps = 0;
        display.operations.clear();
        steppers.clear();
        auto before = display.onStepProgress;
        display.onStepProgress = [this, before](int steps) {
            steppers.insert(std::this_thread::get_id());
            if (before) before(steps);
        };
        RunWindowJob();
        display.onStepProgress = before;
    }

    // The same, with the job held at its first window until another thread waits at a window of
    // its own: however busy the machine, the file is then split before one thread could do it all.
    void RunJobOnSeveralThreads() {
        fixture::JobPause firstWindow({fixture::JobPause::Place::BeforeWindow});
        std::thread job([this] { RunJob(); });
        const bool held = firstWindow.WaitUntilHeld();
        const bool helped = held && firstWindow.WaitUntilOthersWait(1);
        firstWindow.Release();
        job.join();
        EXPECT_TRUE(held) << "no window was ever read";
        EXPECT_TRUE(helped) << "no other thread took a range";
    }

    bool Splits() const { return settings.fileWorkers > 1; }

    std::set<std::thread::id> steppers;
};

struct SplitCase {
    const char* name;
    std::uint64_t length;
    const char* key;
};

void PrintTo(const SplitCase& split, std::ostream* out) {
    *out << split.name;
}

// Lengths that are neither a multiple of the range nor of a block.
const SplitCase SplitCases[] = {
    {"ThreeByteKey", 5 * MiB + 777, "\x91\x2C\xE0"},
    {"EightByteKey", 3 * MiB + 1000, "\x05\xFA\x3B\x77\xC8\x10\x6D\x99"},
};

// Through each thread's window, or changed in the file's mapping.
class SplitFile : public SplitFileTest,
                  public ::testing::WithParamInterface<std::tuple<SplitCase, bool>> {};

// Decoded on one thread, it comes back byte for byte, with the same steps of the bar.
TEST_P(SplitFile, IsEncodedExactlyAndStepsTheBarAsOneThread) {
    const auto& [split, mapped] = GetParam();
    UseMapping(mapped);
    const std::string path = Path("large");
    const Bytes plain = fixture::RandomBytes(split.length, 11);
    fixture::WriteBytes(path, plain);
    Target(path);
    Key = split.key;

    if (Splits()) {
        RunJobOnSeveralThreads();
        EXPECT_GT(steppers.size(), 1U) << "the file was not split";
    } else {
        RunJob();
    }
    const int splitSteps = display.steps;
    ASSERT_TRUE(SameBytes(ReadBytes(path), Encoded(plain, Key)));
    EXPECT_EQ(Told(display), Finished);

    settings.splitFilesFrom = UINT64_MAX;
    RunJob();
    EXPECT_EQ(steppers.size(), 1U);
    EXPECT_EQ(display.steps, splitSteps);
    EXPECT_TRUE(SameBytes(ReadBytes(path), plain));
}

INSTANTIATE_TEST_SUITE_P(Keys, SplitFile,
                         ::testing::Combine(::testing::ValuesIn(SplitCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<SplitCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Mapped" : "Windowed");
                         });

// On a folder's file threads the ranges of a large file go to the threads that have no file
// to take; several large files at once share them.
TEST_F(SplitFileTest, AFolderOfLargeAndSmallFilesIsEncodedExactlyWithTheStepsOfOneThread) {
    const std::string folder = Path("target");
    fixture::MakeFolder(folder);
    std::vector<std::pair<std::string, Bytes>> files;
    for (int i = 0; i < 12; ++i) {
        const std::uint64_t length = i % 4 == 0 ? 2 * MiB + 100 * static_cast<unsigned>(i) : 3000;
        files.emplace_back(Join(folder, "file" + std::to_string(i)),
                           fixture::RandomBytes(length, static_cast<std::uint32_t>(i)));
        fixture::WriteBytes(files.back().first, files.back().second);
    }
    TargetFolder(folder);
    Key = "\x44\xA1\x0F\x9E\x12";

    RunJob();
    const int splitSteps = display.steps;
    for (const auto& [path, plain] : files) {
        EXPECT_TRUE(SameBytes(ReadBytes(path), Encoded(plain, Key))) << path;
    }

    settings.splitFilesFrom = UINT64_MAX;
    RunJob();
    EXPECT_EQ(display.steps, splitSteps);
    for (const auto& [path, plain] : files) EXPECT_TRUE(SameBytes(ReadBytes(path), plain)) << path;
}

// A stop takes effect after the file at hand: every range of it is done.
TEST_F(SplitFileTest, AStopMidFileFinishesEveryRange) {
    const std::string path = Path("large");
    const Bytes plain = fixture::RandomBytes(4 * MiB + 333, 5);
    fixture::WriteBytes(path, plain);
    display.onStepProgress = [](int steps) {
        if (steps == 200) StopRequested = 1;
    };
    Target(path);
    Key = "\x7E\x03\xB6";

    RunJob();

    EXPECT_EQ(StopRequested, 1);
    EXPECT_TRUE(SameBytes(ReadBytes(path), Encoded(plain, Key)));
    EXPECT_EQ(Told(display), Finished);
}

}  // namespace
