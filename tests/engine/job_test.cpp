#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/passes/encode_job.h"
#include "job_fixture.h"
#include "platform/thread.h"

namespace {

using fixture::Bytes;
using fixture::Join;
using Operations = std::vector<std::string>;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t GiB = KiB * KiB * KiB;

const std::string Finished = "ShowMessage(Кодировка закончена!, Состояние)";

// What the job does once both passes are over, whatever they did: the bar is filled by
// stepping it by its maximum.
Operations Completion(int maximum) {
    return {
        "EnableButton()", "ProgressMaximum()",      "StepProgress(" + std::to_string(maximum) + ")",
        Finished,         "SetProgressPosition(0)", "SetButtonCaption(ПУСК)"};
}

Operations Concat(Operations first, const Operations& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

enum class Run { Directly, OnWorker };

class JobTest : public fixture::JobFixture, public ::testing::WithParamInterface<Run> {
  protected:
    void RunJob() {
        if (GetParam() == Run::Directly) {
            EXPECT_EQ(RunWindowJob(), 0u);
            return;
        }
        WorkerThread = platform::CreateThread(EncodeThreadProc);
        ASSERT_NE(WorkerThread, nullptr);
        platform::ReleaseThread(WorkerThread);
        WorkerThread = nullptr;
    }

    std::string MakeFolderWith(const std::vector<std::size_t>& sizes) {
        std::string folder = Path("target");
        fixture::MakeFolder(folder);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::string path = Join(folder, "file" + std::to_string(i));
            Bytes plain = fixture::RandomBytes(sizes[i], static_cast<std::uint32_t>(i));
            fixture::WriteBytes(path, plain);
            plain_.push_back({path, plain});
        }
        return folder;
    }

    void ExpectFiles(bool encoded) const {
        for (const auto& [path, plain] : plain_) {
            Bytes expected = encoded ? fixture::Encoded(plain, Key) : plain;
            EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(path), expected)) << path;
        }
    }

  private:
    std::vector<std::pair<std::string, Bytes>> plain_;
};

INSTANTIATE_TEST_SUITE_P(Both, JobTest, ::testing::Values(Run::Directly, Run::OnWorker),
                         [](const ::testing::TestParamInfo<Run>& info) {
                             return info.param == Run::Directly ? "Directly" : "OnWorker";
                         });

TEST_P(JobTest, ASmallJobReportsEachStepAndCompletes) {
    // 3,000 bytes are 2 KiB but three blocks: the bar is full before the last one.
    TargetFolder(MakeFolderWith({2000, 1000}));
    Key = "\x8C\x13\xFE\x27";
    BlockCount = 2;  // as an earlier job with more blocks per step may leave it

    RunJob();

    EXPECT_EQ(display.operations,
              Concat({"EnableButton()", "SetProgressMinimum(0)", "SetProgressMaximum(2)",
                      "StepProgress(1)", "StepProgress(1)", "StepProgress(1)"},
                     Completion(2)));
    EXPECT_EQ(display.position, 0);
    ExpectFiles(true);
    EXPECT_EQ(StopRequested, 0);
}

TEST_P(JobTest, AnEmptyFolderGivesAScaleOfOneAndCompletes) {
    TargetFolder(MakeFolderWith({}));
    Key = "\x01";

    RunJob();

    EXPECT_EQ(display.operations,
              Concat({"EnableButton()", "SetProgressMinimum(0)", "SetProgressMaximum(1)"},
                     Completion(1)));
}

TEST_P(JobTest, AStopDuringTheMeasuringPassChangesNoFileAndCompletes) {
    TargetFolder(MakeFolderWith({3000, 10, 5000}));
    Key = "\x8C\x13";
    display.onEnableButton = [] { StopRequested = 1; };  // as soon as the user can

    RunJob();

    EXPECT_EQ(display.operations,
              Concat({"EnableButton()", "SetProgressMinimum(0)", "SetProgressMaximum(1)"},
                     Completion(1)));
    ExpectFiles(false);
    EXPECT_EQ(StopRequested, 1);
}

TEST_P(JobTest, AStopLastsUntilTheNextJobClearsItAsItStarts) {
    TargetFolder(MakeFolderWith({3000, 10}));
    Key = "\x8C\x13";
    display.onEnableButton = [] { StopRequested = 1; };
    RunJob();
    ASSERT_EQ(StopRequested, 1);

    std::vector<int> stopSeenByEachEnable;
    display.onEnableButton = [&stopSeenByEachEnable] {
        stopSeenByEachEnable.push_back(StopRequested);
    };
    RunJob();

    EXPECT_EQ(stopSeenByEachEnable, (std::vector<int>{0, 0}));
    ExpectFiles(true);
}

struct Scale {
    const char* name;
    std::vector<std::uint64_t> sizes;
    int maximum;
    int blocksPerStep;
};

void PrintTo(const Scale& scale, std::ostream* out) {
    *out << scale.name;
}

const Scale Scales[] = {
    {"ThreeHundredBytes", {300}, 1, 1},
    {"KilobytesOfTheSummedBytes", {1000, 1000, 1000}, 2, 1},
    {"UnderTheLimit", {32000 * KiB}, 32000, 1},
    {"Exactly32767KiB", {32767 * KiB}, 32767, 1},
    {"Over32767KiBRoundsDown", {32768 * KiB}, 32767, 1},
    {"TwiceTheLimit", {2 * 32767 * KiB}, 32767, 2},
    {"ALittleOverThreeTimesTheLimit", {2 * 32767 * KiB, 32767 * KiB + 1024}, 32767, 3},
    {"ThreeGiB", {3 * GiB}, 32767, 96},
    // TotalSize wraps there; the bar is still scaled to the whole job and fills once, at its end.
    {"MoreThan4GiB", {3 * GiB, GiB + 2048 * KiB}, 32767, 128},
    {"NoFiles", {}, 1, 1},
};

class ScaleTest : public fixture::JobFixture, public ::testing::WithParamInterface<Scale> {};

TEST_P(ScaleTest, TheMeasuredKilobytesChooseMaximumAndBlocksPerStep) {
    std::string folder = Path("target");
    fixture::MakeFolder(folder);
    std::vector<std::string> files;
    for (std::uint64_t size : GetParam().sizes) {
        files.push_back(Join(folder, "file" + std::to_string(files.size())));
        fixture::MakeSparseFile(files.back(), size);
    }
    TargetFolder(folder);
    Key = "\xFF";
    BlocksPerStep = 99;
    // Stopping here spares rewriting the sparse files; the scale is chosen by then.
    display.onSetProgressMaximum = [] { StopRequested = 1; };

    RunWindowJob();

    const int maximum = GetParam().maximum;
    EXPECT_EQ(display.operations, Concat({"EnableButton()", "SetProgressMinimum(0)",
                                          "SetProgressMaximum(" + std::to_string(maximum) + ")"},
                                         Completion(maximum)));
    EXPECT_EQ(BlocksPerStep, GetParam().blocksPerStep);
    for (const auto& file : files) {
        EXPECT_EQ(fixture::ReadBytesAt(file, 0, 2), Bytes(2, 0)) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ScaleTest, ::testing::ValuesIn(Scales),
                         [](const ::testing::TestParamInfo<Scale>& info) {
                             return std::string(info.param.name);
                         });

using CompletionTextTest = fixture::JobFixture;

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool NamesEach(std::vector<std::string>::const_iterator first,
               std::vector<std::string>::const_iterator last,
               const std::vector<std::string>& among) {
    const std::set<std::string> named(first, last);
    const std::set<std::string> all(among.begin(), among.end());
    return named.size() == static_cast<std::size_t>(last - first) &&
           std::includes(all.begin(), all.end(), named.begin(), named.end());
}

// 0 when the message tells the two files skipped by name, twelve without room, ten of them
// named, each once, and one folder not listed, by name and why.
int ToldWhatWasLeftUndone(const std::string& operation, const std::vector<std::string>& skipped,
                          const std::string& shut, const std::string& linked) {
    const std::vector<std::string> lines = LinesOf(operation);
    if (lines.size() != 21) return 1;
    const std::vector<std::string> head = {
        "ShowMessage(Кодировка закончена!",
        "",
        "Пропущено файлов: 2 (заняты другой программой, только для чтения или недоступны).",
    };
    if (!std::equal(head.begin(), head.end(), lines.begin()) ||
        lines[5] != "Не хватило места для файлов: 12:" ||
        lines[17] != "Не удалось просмотреть папок: 1:" ||
        lines[18] != shut + " (нет прав доступа)" ||
        lines[19] !=
            "Встречено в задании дважды (ссылка, перенос или монтирование), не изменено: 1:")
        return 2;
    // The second name met, whichever the system lists second.
    if (lines[20] != linked + ", Состояние)" && lines[20] != linked + " again, Состояние)")
        return 3;
    const std::vector<std::string> withoutRoom(skipped.begin() + 2, skipped.end());
    if (!NamesEach(lines.begin() + 3, lines.begin() + 5, {skipped[0], skipped[1]}) ||
        !NamesEach(lines.begin() + 6, lines.begin() + 16, withoutRoom))
        return 3;
    return lines[16] == "и ещё 2." ? 0 : 4;
}

TEST_F(CompletionTextTest, NamesTheFilesSkipped) {
    const std::string folder = Path("target");
    fixture::MakeFolder(folder);
    for (const char* name : {"ordinary", "read-only", "locked"})
        fixture::WriteBytes(Join(folder, name), Bytes(10, 1));
    fixture::MakeReadOnly(Join(folder, "read-only"));
    fixture::LockedElsewhere lock(Join(folder, "locked"));
    TargetFolder(folder);
    Key = "\x5C";

    RunWindowJob();

    const std::vector<std::string> lines =
        LinesOf(display.operations[display.operations.size() - 3]);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2],
              "Пропущено файлов: 2 (заняты другой программой, только для чтения или недоступны).");
    EXPECT_TRUE(NamesEach(lines.begin() + 3, lines.end(),
                          {Join(folder, "read-only"), Join(folder, "locked") + ", Состояние)"}) ||
                NamesEach(lines.begin() + 3, lines.end(),
                          {Join(folder, "locked"), Join(folder, "read-only") + ", Состояние)"}));
}

// Left alone by design, and so not told: a dot name, a symbolic link. Files longer than the
// process may write are never begun; the limit leaves room for the job's record.
TEST_F(CompletionTextTest, TellsWhatWasLeftUndoneAndNamesTheFirstTenOfEachKind) {
    constexpr std::uint64_t WritesFailFrom = 2 << 20;
    const std::string folder = Path("target");
    fixture::MakeFolder(folder);
    std::vector<std::string> skipped = {Join(folder, "read-only"), Join(folder, "locked")};
    std::vector<Bytes> plain;
    for (std::uint32_t i = 0; i < 12; ++i) {
        skipped.push_back(Join(folder, "too long " + std::to_string(i)));
        plain.push_back(fixture::RandomBytes(WritesFailFrom + 1000, i));
        fixture::WriteBytes(skipped.back(), plain.back());
    }
    for (const char* name : {"read-only", "locked", ".dot", "linked"})
        fixture::WriteBytes(Join(folder, name), Bytes(10, 1));
    fixture::MakeReadOnly(Join(folder, "read-only"));
    fixture::LockedElsewhere lock(Join(folder, "locked"));
    fixture::MakeHardLink(Join(folder, "linked"), Join(folder, "linked again"));
    fixture::PossibleHere([&] { fixture::MakeSymbolicLink(skipped[2], Join(folder, "link")); });
    const std::string shut = Join(folder, "shut");
    fixture::MakeFolder(shut);
    TargetFolder(folder);
    Key = "\x5C\xA3";

    auto runTheJob = [this, &skipped, &shut, &folder] {
        RunWindowJob();
        return ToldWhatWasLeftUndone(display.operations[display.operations.size() - 3], skipped,
                                     shut, Join(folder, "linked"));
    };
    int result = -1;
    FIXTURE_OR_SKIP(result = fixture::RunWithUnlistableFolder(shut, [&] {
                        return fixture::RunWithWritesFailingFrom(WritesFailFrom, runTheJob);
                    }));
    EXPECT_EQ(result, 0) << "1: not as many lines as told, 2: wrong counts, 3: wrong names, 4: "
                            "not how many more";
    for (std::uint32_t i = 0; i < 12; ++i)
        EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(skipped[i + 2]), plain[i]));
}

// Folders are named as files are, the first ten, each with why, and how many more.
TEST_F(CompletionTextTest, NamesTheFirstTenFoldersNotListedEachWithWhy) {
    using platform::Unlisted;
    const std::pair<Unlisted, const char*> reasons[] = {
        {Unlisted::NoRight, " (нет прав доступа)"},
        {Unlisted::TooDeep, " (слишком глубоко вложена)"},
        {Unlisted::NameTooLong, " (слишком длинное имя)"},
        {Unlisted::OutOfReach, " (недоступна)"},
    };
    std::string expected = "Кодировка закончена!\n\nНе удалось просмотреть папок: 12:";
    for (int i = 0; i < 12; ++i) {
        const auto& [why, words] = reasons[i % std::size(reasons)];
        const std::string folder = "folder-" + std::to_string(i);
        NoteUnlistedFolder(folder, why);
        if (i < 10) expected += "\n" + folder + words;
    }
    expected += "\nи ещё 2.";
    EXPECT_EQ(CompletionText(), expected);
}

using JobStateTest = fixture::JobFixture;

// Whatever the completion text tells beyond its finished line is something left undone, which
// the command line's exit status says too.
TEST_F(JobStateTest, EachKindOfThingLeftUndoneCountsAsLeftUndone) {
    const std::function<void()> notes[] = {
        [] { NoteSkippedFile("a"); }, [] { NoteRefusedFile("a", platform::Refusal::NotReadable); },
        [] { NoteUnlistedFolder("a", platform::Unlisted::NoRight); },
        [] { NotePartlyDoneFile("a"); }, [] { NoteOpenedElsewhereFile("a"); }};
    for (const auto& note : notes) {
        ForgetLeftUndone();
        EXPECT_FALSE(AnythingLeftUndone());
        note();
        EXPECT_TRUE(AnythingLeftUndone());
        EXPECT_NE(CompletionText(), RussianCompletionWords.finished);
    }
    ForgetLeftUndone();
}

TEST_F(JobStateTest, ResetPutsBackTheValuesOfProgramStart) {
    TargetPath[0] = 'x';
    Key = "key";
    StopRequested = 1;
    MeasurePass = 1;
    TotalSize = 12345;
    BlocksPerStep = 7;
    BlockCount = 3;
    WorkerThread = platform::CreateThread([](void*) -> std::uint32_t { return 0; });

    ResetJobState();

    EXPECT_EQ(std::string(TargetPath), "");
    EXPECT_EQ(Key, "");
    EXPECT_EQ(StopRequested, 0);
    EXPECT_EQ(MeasurePass, 0);
    EXPECT_EQ(TotalSize, 0u);
    EXPECT_EQ(BlocksPerStep, 1);
    EXPECT_EQ(BlockCount, 0);
    EXPECT_EQ(WorkerThread, nullptr);
}

}  // namespace
