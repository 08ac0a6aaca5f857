// Every file ends a job done whole or as it was. Writes that can be seen not to fit are never
// begun; a write that fails halfway, because another program took the free space or the limit
// meanwhile, is given back. Each case runs in a process of its own, most on a small file system
// of their own.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/passes/encode_job.h"
#include "engine/passes/file_ranges.h"
#include "engine/passes/pass_actions.h"
#include "job_fixture.h"
#include "job_pause.h"
#include "platform/exclusive_file.h"

namespace {

using fixture::Bytes;
using fixture::Join;
using platform::Refusal;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t Window = 512 * KiB;
// Only a guard: what the other program does takes it a few milliseconds.
constexpr int GuardMilliseconds = 120000;

const std::string Finished = "ShowMessage(Кодировка закончена!, Состояние)";
std::string OneWithoutRoom(const std::string& path) {
    return "ShowMessage(Кодировка закончена!\n\nНе хватило места для файлов: 1:\n" + path +
           ", Состояние)";
}

std::string Told(const fixture::RecordingDisplay& display) {
    return display.operations[display.operations.size() - 3];
}

// `data` bytes of its own followed by `holes` bytes never written, which read as zeros.
Bytes MakeFile(const std::string& path, std::uint64_t data, std::uint64_t holes) {
    Bytes plain = fixture::RandomBytes(static_cast<std::size_t>(data), 3);
    fixture::WriteBytes(path, plain);
    if (holes > 0 && truncate(path.c_str(), static_cast<off_t>(data + holes)) != 0) {
        throw std::runtime_error("truncate " + path);
    }
    plain.resize(static_cast<std::size_t>(data + holes), 0);
    return plain;
}

// What the measuring pass was told of each file.
std::mutex MeasuredGuard;
std::map<std::string, Refusal> Measured;

void RecordMeasured(const char* path, Refusal why, std::uint64_t) {
    std::lock_guard guard(MeasuredGuard);
    Measured[path] = why;
}

// The end of the process asks the job to stop before it waits for the files in work.
void WaitUntilStopped() {
    const auto guard =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMilliseconds);
    while (StopRequested == 0 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class WholeOrAsItWas : public fixture::JobFixture {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        Measured.clear();
        settings.measureListener = RecordMeasured;
        display.recordSteps = false;
    }
};

struct Room {
    const char* name;
    std::uint64_t fileSystem;
    std::uint64_t data;
    std::uint64_t holes;
    std::uint64_t longestFile;  // RLIM_INFINITY: no limit
    bool fits;
};

void PrintTo(const Room& room, std::ostream* out) {
    *out << room.name;
}

const Room Rooms[] = {
    {"LongerThanTheFileSizeLimit", 16 * MiB, 3 * Window, 0, 600 * KiB + 100, false},
    {"AsLongAsTheFileSizeLimit", 16 * MiB, 3 * Window, 0, 3 * Window, true},
    {"HolesLargerThanTheFreeSpace", 2 * MiB, 4 * KiB, 8 * MiB, RLIM_INFINITY, false},
    {"HolesThatFit", 4 * MiB, 4 * KiB, 1 * MiB, RLIM_INFINITY, true},
};

class WritesThatMayNotFit : public WholeOrAsItWas, public ::testing::WithParamInterface<Room> {};

// A file refused is left out of both passes, so the bar is not scaled for it.
TEST_P(WritesThatMayNotFit, AreNeverBegunUnlessTheyFit) {
    const Room& room = GetParam();
    const std::string folder = Path("small");
    fixture::MakeFolder(folder);
    auto runTheJob = [&] {
        const std::string path = Join(folder, "file");
        const Bytes plain = MakeFile(path, room.data, room.holes);
        const rlimit longest{.rlim_cur = room.longestFile, .rlim_max = RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &longest) != 0) return 10;
        Target(path);
        Key = "\x2E\xC4\x91";
        RunWindowJob();
        if (Told(display) != (room.fits ? Finished : OneWithoutRoom(path))) return 1;
        if (Measured[path] != (room.fits ? Refusal::None : Refusal::NoRoom)) return 2;
        if (!room.fits && display.operations[2] != "SetProgressMaximum(1)") return 3;
        const Bytes expected = room.fits ? fixture::Encoded(plain, Key) : plain;
        return fixture::ReadBytes(path) == expected ? 0 : 4;
    };
    const int result = fixture::RunOnSmallFileSystem(folder, room.fileSystem, runTheJob);
    if (result == fixture::NotPossibleHere) GTEST_SKIP() << "no file system of its own here";
    EXPECT_EQ(result, 0) << "1: the completion text was wrong, 2: the measuring pass was told "
                            "wrong, 3: the file was measured, 4: the file is not as it must be";
}

INSTANTIATE_TEST_SUITE_P(Rooms, WritesThatMayNotFit, ::testing::ValuesIn(Rooms),
                         [](const ::testing::TestParamInfo<Room>& info) {
                             return std::string(info.param.name);
                         });

struct MidFileFault {
    const char* name;
    std::uint64_t fileSystem;
    std::uint64_t data;
    std::uint64_t holes;
    // The other program acts as the first window at or past this offset is about to be read,
    // while the job's other threads wait at their next window.
    std::uint64_t atOffset;
    std::function<void(const std::string& folder, int job)> act;
    // Above zero: the file is split into ranges this long on the job's threads.
    std::uint64_t rangeBytes = 0;
    // Changed in place through a mapping, the file never grows, which is all that the limit on
    // a file's size refuses: it is done whole.
    bool doneWholeWhenMapped = false;
};

void PrintTo(const MidFileFault& fault, std::ostream* out) {
    *out << fault.name;
}

const MidFileFault MidFileFaults[] = {
    // The holes fit when the file is opened; the first window of them no longer does, after
    // the two windows of data before it have been written.
    {"FreeSpaceTakenMeanwhile", 4 * MiB, 2 * Window, 2 * MiB, 2 * Window,
     [](const std::string& folder, int) { fixture::FillFileSystem(folder); }},
    // The second window is written only up to the limit, in the middle of a block.
    {"FileSizeLimitLoweredMeanwhile", 16 * MiB, 3 * Window, 0, 0,
     [](const std::string&, int job) { fixture::LimitFileSizeOf(job, 600 * KiB + 100); }, 0, true},
    // In ranges, the ranges that fill the holes fail once the file system is full, while those
    // over data already there go on; every range written is given back.
    {"FreeSpaceTakenMidRange", 6 * MiB, 2 * MiB, 2 * MiB + 500, 1 * MiB,
     [](const std::string& folder, int) { fixture::FillFileSystem(folder); }, 192 * KiB},
    // The limit falls in the middle of a range and of a block; the ranges after it fail at once.
    {"FileSizeLimitLoweredMidRange", 16 * MiB, 4 * MiB + 900, 0, 512 * KiB,
     [](const std::string&, int job) { fixture::LimitFileSizeOf(job, 1 * MiB + 100); }, 192 * KiB,
     true},
};

// Each fault meets the file written back through the window and changed in its mapping.
enum class Way { Written, Mapped };

void PrintTo(Way way, std::ostream* out) {
    *out << (way == Way::Mapped ? "mapped" : "written");
}

class FailingMidFile : public WholeOrAsItWas,
                       public ::testing::WithParamInterface<std::tuple<MidFileFault, Way>> {};

TEST_P(FailingMidFile, IsGivenBackAndToldAsWithoutRoom) {
    const auto& [fault, way] = GetParam();
    const bool mapped = way == Way::Mapped;
    const std::string folder = Path("small");
    fixture::MakeFolder(folder);
    auto runTheJob = [&] {
        const std::string path = Join(folder, "file");
        const Bytes plain = MakeFile(path, fault.data, fault.holes);
        UseMapping(mapped);
        if (fault.rangeBytes > 0 || mapped) settings.splitFilesFrom = 1 * MiB;
        if (fault.rangeBytes > 0) settings.rangeBytes = fault.rangeBytes;
        const int job = getpid();
        fixture::ActsElsewhere other([&] { fault.act(folder, job); });
        bool acted = false;
        const fixture::JobPause meanwhile(
            {fixture::JobPause::Place::BeforeWindow, 1, fault.atOffset},
            [&](std::uint64_t) { acted = other.Act(GuardMilliseconds); });
        Target(path);
        Key = "\x93\x0A\x7D\xE2\x55";
        RunWindowJob();
        if (!acted) return 3;
        const bool doneWhole = mapped && fault.doneWholeWhenMapped;
        if (Told(display) != (doneWhole ? Finished : OneWithoutRoom(path))) return 1;
        return fixture::ReadBytes(path) == (doneWhole ? fixture::Encoded(plain, Key) : plain) ? 0
                                                                                              : 2;
    };
    const int result = fixture::RunOnSmallFileSystem(folder, fault.fileSystem, runTheJob);
    if (result == fixture::NotPossibleHere) GTEST_SKIP() << "no file system of its own here";
    EXPECT_EQ(result, 0) << "1: the completion text did not tell the file as it must, 2: the "
                            "file is not as it must be, 3: the other program never acted";
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingMidFile,
                         ::testing::Combine(::testing::ValuesIn(MidFileFaults),
                                            ::testing::Values(Way::Written, Way::Mapped)),
                         [](const ::testing::TestParamInfo<std::tuple<MidFileFault, Way>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Way::Mapped ? "Mapped" : "Written");
                         });

// Qt ends the process with exit() when the display's connection breaks; the window's
// program then finishes the file at hand first. Here the process ends while the worker is held
// in the middle of the file, two of its four windows written, and is let go only once the end
// has begun.
TEST_F(WholeOrAsItWas, AProcessEndingMidFileFinishesTheFileFirst) {
    const std::string path = Path("file");
    const Bytes plain = fixture::RandomBytes(4 * Window, 6);
    fixture::WriteBytes(path, plain);
    Target(path);
    Key = "\x61\xD2\x0B";
    const int result = fixture::RunInProcessOfItsOwn([this]() -> int {
        std::atexit(FinishFilesInWork);
        std::promise<void> midFile;
        const fixture::JobPause untilTheEnd({fixture::JobPause::Place::BeforeWindow, 1, 2 * Window},
                                            [&midFile](std::uint64_t) {
                                                midFile.set_value();
                                                WaitUntilStopped();
                                            });
        std::thread worker([this] { RunWindowJob(); });
        if (midFile.get_future().wait_for(std::chrono::milliseconds(GuardMilliseconds)) !=
            std::future_status::ready) {
            std::_Exit(1);
        }
        std::exit(0);
    });
    ASSERT_EQ(result, 0) << "the worker never reached the middle of the file";
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(path), fixture::Encoded(plain, Key)));
}

// Front ends may tell the user what a job would do before it changes anything: a job that only
// measures opens every file, as only the open tells a file in use elsewhere. The real job's
// measuring pass only looks, and counts such a file as one to change.
TEST_F(WholeOrAsItWas, TheMeasuringPassTellsWhyEachFileWouldBeLeftAlone) {
    const std::string folder = Path("target");
    fixture::MakeFolder(folder);
    for (const char* name : {"ordinary", "read-only", "locked", "linked", ".dot"}) {
        fixture::WriteBytes(Join(folder, name), Bytes(3000, 1));
    }
    fixture::MakeReadOnly(Join(folder, "read-only"));
    fixture::LockedElsewhere lock(Join(folder, "locked"));
    fixture::MakeHardLink(Join(folder, "linked"), Join(folder, "linked again"));

    for (const bool measureOnly : {true, false}) {
        SCOPED_TRACE(measureOnly ? "measuring only" : "the whole job");
        Measured.clear();
        PlannedTargets planned = PlanJob({folder}, "a");
        ASSERT_FALSE(planned.Refused());
        RunJobOver({.plan = &planned.plan,
                    .words = nullptr,
                    .measureOnly = measureOnly,
                    .settings = settings});

        const std::string linked = Measured.contains(Join(folder, "linked"))
                                       ? Join(folder, "linked")
                                       : Join(folder, "linked again");
        EXPECT_EQ(Measured,
                  (std::map<std::string, Refusal>{
                      {Join(folder, "ordinary"), Refusal::None},
                      {Join(folder, "read-only"), Refusal::ReadOnly},
                      {Join(folder, "locked"), measureOnly ? Refusal::InUse : Refusal::None},
                      {linked, Refusal::None},
                  }));
    }
}

}  // namespace
