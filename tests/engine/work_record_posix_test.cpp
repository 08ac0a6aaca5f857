// The record as a process's death, or a give-back that failed, leaves it: it tells every byte of
// the files in work, encoded or as it was, and a later job leaves them alone. Each job runs in a
// process of its own, killed where the test says, or with its writes limited.

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/passes/encode_job.h"
#include "job_fixture.h"
#include "platform/record_file.h"
#include "records.h"

namespace {

using fixture::Bytes;
using fixture::Join;
using work_record::EntryState;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
const std::string Password = "Ключ9";

// The key's bytes, as a job's plan holds them.
std::string KeyOf(const std::string& password) {
    JobPlan plan;
    AddKey(plan, password);
    return plan.Key();
}

enum class Way { Whole, Written, Mapped };

struct Kill {
    const char* name;
    Way way;
    int threads;
    std::vector<std::uint64_t> lengths;  // more than one: a folder of files
    int atPercent;                       // of the bar's steps
};

void PrintTo(const Kill& kill, std::ostream* out) {
    *out << kill.name;
}

const Kill Kills[] = {
    {"OneFileOnOneThreadEarly", Way::Whole, 1, {3 * MiB + 700}, 10},
    {"OneFileOnOneThreadLate", Way::Whole, 1, {3 * MiB + 700}, 80},
    {"RangesWrittenOnFourThreads", Way::Written, 4, {16 * MiB + 300}, 40},
    {"RangesMappedOnEightThreads", Way::Mapped, 8, {16 * MiB + 4096}, 55},
    {"AFolderOnEightThreads",
     Way::Whole,
     8,
     {900 * KiB, 2 * MiB + 5, 70 * KiB, 1500 * KiB, 3 * MiB, 4 * KiB + 1, 1 * MiB, 2 * MiB},
     50},
};

class KilledMidJob : public fixture::JobFixture, public ::testing::WithParamInterface<Kill> {};

// Whatever the moment, the record tells each file in work as it is: undone as it tells, the
// file is as before the job, byte for byte.
TEST_P(KilledMidJob, TheRecordTellsEveryByteOfTheFilesInWork) {
    const Kill& kill = GetParam();
    const std::string folder = Path("target");
    fixture::MakeFolder(folder);
    std::vector<std::pair<std::string, Bytes>> files;
    for (std::size_t i = 0; i < kill.lengths.size(); ++i) {
        const std::string path = Join(folder, "file" + std::to_string(i));
        files.emplace_back(path,
                           fixture::RandomBytes(kill.lengths[i], static_cast<std::uint32_t>(i)));
        fixture::WriteBytes(path, files.back().second);
    }
    const std::string target = files.size() == 1 ? files[0].first : folder;
    settings.fileWorkers = kill.threads;
    settings.filesBeforeFileWorkers = 0;
    settings.mapCachedFiles = kill.way == Way::Mapped;
    if (kill.way != Way::Whole) {
        settings.splitFilesFrom = 1 * MiB;
        settings.rangeBytes = 1 * MiB;
    }
    const int result = fixture::RunInProcessOfItsOwn([&] {
        display.onStepProgress = [&](int steps) {
            if (steps * 100 >= display.maximum * kill.atPercent) std::_Exit(0);
        };
        RunPlannedJob({target}, Password);
        return 1;
    });
    ASSERT_EQ(result, 0) << "the job ended before it was killed";

    const std::string key = KeyOf(Password);
    const fixture::RecordsNow records;
    ASSERT_EQ(records.RecordCount(), 1U);
    int inWork = 0;
    for (const auto& [path, plain] : files) {
        SCOPED_TRACE(path);
        const Bytes now = fixture::ReadBytes(path);
        const fixture::SeenEntry* seen = records.Of(path);
        if (seen == nullptr) {
            // Done, or not begun.
            EXPECT_TRUE(now == plain || now == fixture::Encoded(plain, key));
            continue;
        }
        ++inWork;
        EXPECT_FALSE(seen->heldByRunningJob);
        EXPECT_EQ(seen->entry->state, static_cast<std::uint32_t>(EntryState::Transforming));
        const std::optional<Bytes> before =
            fixture::BeforeTheJob(*seen->entry, seen->seed, now, key);
        ASSERT_TRUE(before.has_value()) << "a block the record cannot decide";
        EXPECT_TRUE(fixture::SameBytes(*before, plain));
    }
    EXPECT_GT(inWork, 0);

    // A later job leaves every file in work alone, and names it.
    std::vector<Bytes> left;
    for (const auto& file : files) left.push_back(fixture::ReadBytes(file.first));
    display.onStepProgress = nullptr;
    const std::string told = RunPlannedJob({target}, Password);
    EXPECT_NE(told.find("\nrecorded: " + std::to_string(inWork) + ":\n"), std::string::npos)
        << told;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (records.Of(files[i].first) == nullptr) continue;
        EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(files[i].first), left[i]))
            << files[i].first;
    }
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledMidJob, ::testing::ValuesIn(Kills),
                         [](const ::testing::TestParamInfo<Kill>& info) {
                             return std::string(info.param.name);
                         });

class GiveBackFailing : public fixture::JobFixture {};

// The transform of a whole file fails once the writes reach the limit lowered beneath it, and
// the give-back too, past a lower one: the file is kept in the record, its regions named.
TEST_F(GiveBackFailing, TheFileIsKeptWithTheExtentItsGiveBackLeft) {
    const std::string path = Path("file");
    const Bytes plain = fixture::RandomBytes(3 * MiB, 7);
    fixture::WriteBytes(path, plain);
    settings.fileWorkers = 1;
    const std::string key = KeyOf(Password);
    const int result = fixture::RunInProcessOfItsOwn([&] {
        // In the file's fourth window, after three were written: the next write fails, and the
        // give-back of the three fails in the third, 300 bytes in.
        display.onStepProgress = [&](int steps) {
            if (steps != 1600) return;
            const rlimit limit{.rlim_cur = 1 * MiB + 300, .rlim_max = RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
        const std::string told = RunPlannedJob({path}, Password);
        return told == "done\n\npartly: 1:\n" + path + " (encoded: 1-1.5 MiB of 3 MiB)" ? 0 : 1;
    });
    ASSERT_EQ(result, 0) << "1: the completion text did not name the file with its regions";

    Bytes expected = plain;
    const Bytes encoded = fixture::Encoded(plain, key);
    std::copy(encoded.begin() + 1 * MiB + 300, encoded.begin() + 3 * MiB / 2,
              expected.begin() + 1 * MiB + 300);
    const Bytes now = fixture::ReadBytes(path);
    EXPECT_TRUE(fixture::SameBytes(now, expected));

    const fixture::RecordsNow records;
    ASSERT_EQ(records.Entries().size(), 1U);
    const work_record::Entry& entry = *records.Entries()[0].entry;
    EXPECT_EQ(entry.state, static_cast<std::uint32_t>(EntryState::GivingBack));
    EXPECT_EQ(entry.keptWhy, static_cast<std::uint32_t>(work_record::KeptWhy::GiveBackFailed));
    ASSERT_EQ(entry.extentCount, 1U);
    EXPECT_EQ(entry.extents[0].from, 0U);
    EXPECT_EQ(entry.extents[0].to, 3 * MiB / 2);
    // Four of the first window, and the first block of the last window written.
    EXPECT_EQ(entry.proofCount, work_record::FirstWindowProofs + 1);
    const std::optional<Bytes> before =
        fixture::BeforeTheJob(entry, records.Entries()[0].seed, now, key);
    ASSERT_TRUE(before.has_value()) << "a block the record cannot decide";
    EXPECT_TRUE(fixture::SameBytes(*before, plain));
}

}  // namespace
