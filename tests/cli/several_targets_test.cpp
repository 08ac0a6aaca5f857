#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/left_undone.h"
#include "engine/passes/encode_job.h"
#include "engine/passes/pass_actions.h"
#include "job_fixture.h"

namespace {

using fixture::Bytes;
using fixture::Join;
using Operations = std::vector<std::string>;

// Held while a path is added, so that the listener may be called from several threads.
std::mutex ListenedGuard;
std::vector<std::string> Listened;

// The refusal and the size are ignored: a path is listed whether or not its file can be changed.
void Listen(const char* path, platform::Refusal, std::uint64_t) {
    std::lock_guard guard(ListenedGuard);
    Listened.emplace_back(path);
}

class SeveralTargetsTest : public fixture::JobFixture {
  protected:
    void TearDown() override {
        Listened.clear();
        fixture::JobFixture::TearDown();
    }

    std::string MakeFile(const std::string& path, std::size_t size) {
        // The seed grows with the number of files made, so each file of a test has its own.
        Bytes plain = fixture::RandomBytes(size, static_cast<std::uint32_t>(files.size() + 1));
        fixture::WriteBytes(path, plain);
        files.push_back({path, plain});
        return path;
    }

    // A file, and a folder of two files: 70 KiB in all.
    std::vector<std::string> MakeTargets() {
        // Two targets but three files: their order here, first, a, b, is the order of the flags
        // given to ExpectEncoded.
        std::string file = MakeFile(Path("first"), 40 * 1024);
        fixture::MakeFolder(Path("folder"));
        MakeFile(Join(Path("folder"), "a"), 20 * 1024);
        MakeFile(Join(Path("folder"), "b"), 10 * 1024);
        return {file, Path("folder")};
    }

    void Run(const std::vector<std::string>& paths, const std::string& password,
             bool measureOnly = false) {
        PlannedTargets planned = PlanJob(paths, password);
        // A failure here leaves only Run; the calling test goes on to its own checks.
        ASSERT_FALSE(planned.Refused());
        RunJobOver({.plan = &planned.plan,
                    .words = &fixture::TestWords,
                    .measureOnly = measureOnly,
                    .settings = settings});
    }

    void ExpectEncoded(const std::vector<bool>& encoded) const {
        // The flags and files are matched by index, so a differing count must end the check before
        // the loop.
        ASSERT_EQ(encoded.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto& [path, plain] = files[i];
            Bytes expected = encoded[i] ? fixture::Encoded(plain, Key) : plain;
            EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(path), expected)) << path;
        }
    }

    std::vector<std::pair<std::string, Bytes>> files;
};

TEST_F(SeveralTargetsTest, MeasuresAllScalesOnceTransformsAllAndCompletesOnce) {
    const std::vector<std::string> targets = MakeTargets();
    // Steps are still counted in display.steps, but stay out of the operations compared below.
    display.recordSteps = false;

    Run(targets, "Ж§z");

    // One scale serves both targets: 40 + 20 + 10 KiB make the maximum of 70, set once, and the
    // completion message comes once, after the last target.
    EXPECT_EQ(display.operations,
              (Operations{"EnableButton()", "SetProgressMinimum(0)", "SetProgressMaximum(70)",
                          "EnableButton()", "ProgressMaximum()", "ShowMessage(done, Состояние)",
                          "SetProgressPosition(0)", "SetButtonCaption(ПУСК)"}));
    // A step for each of the 70 KiB, and one more.
    EXPECT_EQ(display.steps, 70 + 1);
    ExpectEncoded({true, true, true});
}

TEST_F(SeveralTargetsTest, AStopInTheFirstTargetFinishesItsFileAndLeavesTheRest) {
    const std::vector<std::string> targets = MakeTargets();
    // The stop is asked for from the first step on, with most of the 40 KiB file still to do; that
    // file must still end encoded whole.
    display.onStepProgress = [](int) { StopRequested = 1; };

    Run(targets, "U");

    ExpectEncoded({true, false, false});
    EXPECT_EQ(std::count(display.operations.begin(), display.operations.end(),
                         "ShowMessage(done, Состояние)"),
              1);
}

TEST_F(SeveralTargetsTest, MeasuringAloneTellsEveryFileChangesNothingAndDoesNotComplete) {
    const std::vector<std::string> targets = MakeTargets();
    settings.measureListener = Listen;

    Run(targets, "U", true);

    EXPECT_EQ(display.operations, Operations{"EnableButton()"});
    std::vector<std::string> expected;
    for (const auto& file : files) expected.push_back(file.first);
    // Both lists are sorted because the order in which files are measured is not part of the
    // check.
    std::sort(Listened.begin(), Listened.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listened, expected);
    ExpectEncoded({false, false, false});
    // Must hold after measuring alone too, when no transforming follows.
    EXPECT_EQ(MeasurePass, 0);
}

TEST_F(SeveralTargetsTest, WhatIsLeftUndoneIsToldInTheWordsGiven) {
    std::vector<std::string> targets = MakeTargets();
    // Made after the three others, so the fourth flag below is its own.
    std::string readOnly = MakeFile(Path("read-only"), 100);
    fixture::MakeReadOnly(readOnly);
    targets.push_back(readOnly);

    Run(targets, "U");

    EXPECT_NE(std::find(display.operations.begin(), display.operations.end(),
                        "ShowMessage(done\n\nskipped: 1.\n" + readOnly + ", Состояние)"),
              display.operations.end());
    ExpectEncoded({true, true, true, false});
}

TEST_F(SeveralTargetsTest, AFileWithANameUnderEachOfTwoTargetsIsEncodedOnce) {
    fixture::MakeFolder(Path("one"));
    fixture::MakeFolder(Path("two"));
    // Only this name is remembered; the link made next leads to the same bytes, so one flag covers
    // both.
    const std::string name = MakeFile(Join(Path("one"), "name"), 3000);
    FIXTURE_OR_SKIP(fixture::MakeHardLink(name, Join(Path("two"), "other name")));
    const std::vector<std::string> targets = {Path("one"), Path("two")};

    Run(targets, "U");

    // Encoding twice with one key gives the plain bytes back, so a file taken under both names
    // would look untouched here.
    ExpectEncoded({true});
    // Each pass starts knowing none of them again.
    Run(targets, "U");
    // The second run decodes the file. Were it still known from the first run, it would be passed
    // over and stay encoded.
    ExpectEncoded({false});
}

}  // namespace
