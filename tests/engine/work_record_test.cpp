// The record a job keeps of the files it has in work: there while a file is in work, telling
// exactly which of its bytes are encoded; gone once the job ends with every file whole or as it
// was; and a file it names left alone by every later job.

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/passes/encode_job.h"
#include "engine/record/work_record.h"
#include "job_fixture.h"
#include "platform/record_file.h"
#include "records.h"

namespace {

using fixture::Bytes;
using fixture::Join;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
const std::string Password = "ключ";

class WorkRecordTest : public fixture::JobFixture {
  protected:
    std::string RunJob(const std::vector<std::string>& paths, bool measureOnly = false) {
        return RunPlannedJob(paths, Password, measureOnly);
    }

    Bytes MakeFile(const std::string& path, std::uint64_t length, std::uint32_t seed) {
        Bytes plain = fixture::RandomBytes(static_cast<std::size_t>(length), seed);
        fixture::WriteBytes(path, plain);
        return plain;
    }

    // Every file of the folder the job's record names in the middle of the job, every so many
    // steps of the bar. What it tells of their bytes is compared after a kill (POSIX tests):
    // reading a file in work here would be another program asking for it.
    void CheckEveryFileInWork(const std::vector<std::pair<std::string, Bytes>>& files) {
        display.onStepProgress = [&](int steps) {
            // The bar filled: the job's end, its record gone.
            if (steps % 97 != 1 || display.position == display.maximum) return;
            const fixture::RecordsNow records(true);
            ++looks;
            EXPECT_EQ(records.RecordCount(), 1U);
            for (const auto& [path, plain] : files) {
                const fixture::SeenEntry* seen = records.Of(path);
                if (seen == nullptr) continue;
                ++entriesSeen;
                EXPECT_TRUE(seen->heldByRunningJob);
                EXPECT_EQ(seen->entry->length, plain.size());
            }
        };
    }

    int looks = 0;
    int entriesSeen = 0;
};

struct CompletedJob {
    const char* name;
    bool stopped;
};

// Whole, or stopped after the file at hand: the record was there while files were in work,
// and is gone with the job. A dry run makes none at all.
TEST_F(WorkRecordTest, TheRecordIsThereWhileFilesAreInWorkAndGoneWithTheJob) {
    const std::string folder = Path("folder");
    fixture::MakeFolder(folder);
    std::vector<std::pair<std::string, Bytes>> files;
    for (std::uint32_t i = 0; i < 6; ++i) {
        const std::string path = Join(folder, "file" + std::to_string(i));
        files.emplace_back(path, MakeFile(path, (i + 1) * 300 * KiB + i, i));
    }
    settings.splitFilesFrom = 1 * MiB;
    settings.rangeBytes = 256 * KiB;

    EXPECT_EQ(RunJob({folder}, true), "");
    EXPECT_EQ(platform::RecordFolder(false), "") << "a dry run made the state folder";

    for (const CompletedJob job : {CompletedJob{"whole", false}, CompletedJob{"stopped", true}}) {
        SCOPED_TRACE(job.name);
        for (const auto& [path, plain] : files) fixture::WriteBytes(path, plain);
        looks = entriesSeen = 0;
        CheckEveryFileInWork(files);
        if (job.stopped) {
            display.onStepProgress = [&, check = display.onStepProgress](int steps) {
                check(steps);
                StopRequested = 1;
            };
        }
        RunJob({folder});
        EXPECT_GT(looks, 0);
#ifndef _WIN32
        EXPECT_GT(entriesSeen, 0) << "no file was ever in the record";
#endif
        EXPECT_EQ(platform::RecordFolder(false), state.RecordFolder());
        EXPECT_TRUE(platform::RecordPaths().empty());
    }
}

// What a job's record names is left alone, told on a line of its own, until a recovery.
TEST_F(WorkRecordTest, AFileAnEarlierJobLeftPartlyDoneIsLeftAloneAndNamed) {
    const std::string left = Path("left");
    const std::string other = Path("other");
    const Bytes leftBytes = MakeFile(left, 70 * KiB, 1);
    const Bytes otherBytes = MakeFile(other, 70 * KiB, 2);
    // The earlier job: killed in the middle of the left file's first window.
    std::string killedRecord;
    {
        bool recordChecked = false;
        display.onStepProgress = [&](int steps) {
            if (steps != 1 || recordChecked) return;
            recordChecked = true;
            // The job's own record is not among those a job finds.
            EXPECT_EQ(fixture::RecordsNow().RecordCount(), 0U);
            const std::vector<std::string> paths = platform::RecordPaths();
            ASSERT_EQ(paths.size(), 1U);
            killedRecord = paths[0];
            // What a kill leaves: the record as it stands, let go by the dead process.
            platform::RecordFile mine;
            bool held = false;
            if (mine.Read(paths[0], held) != platform::RecordFile::Opened::Yes) return;
            fixture::WriteBytes(Path("record-copy"),
                                Bytes(mine.Bytes(), mine.Bytes() + mine.Size()));
        };
        RunJob({left});
        ASSERT_TRUE(recordChecked);
        display.onStepProgress = nullptr;
    }
    // A running job's record cannot be read on Windows: there the kill is made in the POSIX tests.
    if (!std::filesystem::exists(fixture::SystemPath(Path("record-copy"))))
        GTEST_SKIP() << "a running job's record is not readable here";
    // Its record as the kill left it, the file as it was then: plain, the window in flight.
    // Under its own name, which tells the device of the file it names.
    const Bytes copy = fixture::ReadBytes(Path("record-copy"));
    fixture::WriteBytes(left, leftBytes);
    platform::RecordFile dead;
    ASSERT_FALSE(dead.Create(copy.size()).Failed());
    std::memcpy(dead.Bytes(), copy.data(), copy.size());
    const std::string made = dead.Path();
    dead.LetGo();
    std::filesystem::rename(fixture::SystemPath(made), fixture::SystemPath(killedRecord));

    const std::string told = RunJob({left, other});
    EXPECT_EQ(told, std::string(fixture::TestWords.finished) + "\n\nrecorded: 1:\n" + left);
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(left), leftBytes));
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(other), fixture::Encoded(otherBytes, Key)));

    const fixture::RecordsNow records;
    ASSERT_EQ(records.Entries().size(), 1U);
    const fixture::SeenEntry& seen = records.Entries()[0];
    EXPECT_EQ(seen.path, platform::AbsolutePath(left.c_str()));
    EXPECT_FALSE(seen.heldByRunningJob);
    EXPECT_EQ(seen.entry->length, leftBytes.size());
    EXPECT_EQ(seen.entry->state, static_cast<std::uint32_t>(work_record::EntryState::Transforming));
    const std::optional<Bytes> before =
        fixture::BeforeTheJob(*seen.entry, seen.seed, fixture::ReadBytes(left), Key);
    ASSERT_TRUE(before.has_value());
    EXPECT_TRUE(fixture::SameBytes(*before, leftBytes));
}

struct LetIn {
    const char* name;
    FileOutcome outcome;
    std::uint64_t writtenTo;  // where the file's one part had its bytes changed
    bool kept;
};

void PrintTo(const LetIn& letIn, std::ostream* out) {
    *out << letIn.name;
}

class OtherProgramLetIn : public fixture::JobFixture,
                          public ::testing::WithParamInterface<LetIn> {};

// Once the system has let another program in, the job writes nothing more to the file: what it
// encoded stays for a recovery, unless the file was done first or nothing of it is encoded. The
// program is named in the record and in the completion text.
TEST_P(OtherProgramLetIn, KeepsTheFileWhileAnythingOfItIsEncoded) {
    const LetIn& letIn = GetParam();
    const std::string path = Path("file");
    fixture::WriteBytes(path, fixture::RandomBytes(10 * KiB, 3));
    ASSERT_TRUE(BeginWorkRecord());
    platform::ExclusiveFile file;
    ASSERT_EQ(file.Open(path.c_str(), platform::LinkPolicy::Refuse), platform::Refusal::None);
    FileInRecord* record = RecordFileInWork(file, path.c_str());
    ASSERT_NE(record, nullptr);
    RecordWholeFile(record);
    RecordWrittenTo(letIn.writtenTo);
    file.Close();
    const platform::OtherProgram someone{.process = 4321, .name = "cat"};
    const EncodedRegions regions = EndFileRecord(record, letIn.outcome, &someone);
    EndWorkRecord();
    ASSERT_EQ(platform::RecordPaths().size(), letIn.kept ? 1U : 0U);
    if (!letIn.kept) return;
    ASSERT_EQ(regions.count, 1U);
    EXPECT_EQ(regions.spans[0].from, 0U);
    EXPECT_EQ(regions.spans[0].to, letIn.writtenTo);
    const fixture::RecordsNow records;
    ASSERT_EQ(records.Entries().size(), 1U);
    const work_record::Entry& entry = *records.Entries()[0].entry;
    EXPECT_EQ(entry.keptWhy, static_cast<std::uint32_t>(work_record::KeptWhy::OtherProgramLetIn));
    EXPECT_EQ(entry.letInProcess, 4321U);
    EXPECT_STREQ(entry.letInProgram, "cat");
    ForgetLeftUndone();
    NoteOpenedElsewhereFile(path.c_str(), regions);
    EXPECT_NE(LeftUndoneText(RussianCompletionWords).find("; открыт программой cat (4321)"),
              std::string::npos);
}

const LetIn LetIns[] = {
    {"AfterTheFileWasDone", FileOutcome::Done, 10 * KiB, false},
    {"WithNothingEncoded", FileOutcome::GivenBack, 0, false},
    {"WithAPartEncoded", FileOutcome::GivenBack, 4 * KiB, true},
    {"WithAPartEncodedAndAGiveBackFailed", FileOutcome::PartlyDone, 4 * KiB, true},
};

INSTANTIATE_TEST_SUITE_P(LetIns, OtherProgramLetIn, ::testing::ValuesIn(LetIns),
                         [](const ::testing::TestParamInfo<LetIn>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
