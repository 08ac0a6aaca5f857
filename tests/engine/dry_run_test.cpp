// The dry run is the measuring pass of the real run alone: it must tell all that the real run
// would leave alone, and nothing else.

#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/left_undone.h"
#include "engine/passes/encode_job.h"
#include "engine/passes/pass_actions.h"
#include "job_fixture.h"
#include "platform/folder_lock.h"

namespace {

using fixture::Join;

std::mutex RefusedGuard;
std::set<std::string> Refused;

void ListRefused(const char* path, platform::Refusal why, std::uint64_t) {
    std::lock_guard guard(RefusedGuard);
    if (why != platform::Refusal::None) Refused.insert(path);
}

// What a run tells: what it names and what it counts beyond its names, and whether it left
// anything. How many are skipped is a heading of the real run's and a count of the dry run's
// listing, so that heading is not compared.
struct Told {
    std::set<std::string> lines;
    bool leftUndone = false;
    bool operator==(const Told&) const = default;
};

void PrintTo(const Told& told, std::ostream* out) {
    for (const std::string& line : told.lines) *out << "\n  " << line;
    *out << "\n  left undone: " << told.leftUndone;
}

Told ToldBy(const std::string& text, const std::set<std::string>& listed) {
    Told told{listed, AnythingLeftUndone()};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line != fixture::TestWords.finished &&
            !line.starts_with(fixture::TestWords.skipped)) {
            told.lines.insert(line);
        }
    }
    return told;
}

class DryRunTest : public fixture::JobFixture {
  protected:
    Told Run(const std::vector<std::string>& paths, bool measureOnly) {
        PlannedTargets planned = PlanJob(paths, "ключ");
        EXPECT_FALSE(planned.Refused());
        Refused.clear();
        settings.measureListener = measureOnly ? ListRefused : nullptr;
        RunJobOver({.plan = &planned.plan,
                    .words = &fixture::TestWords,
                    .measureOnly = measureOnly,
                    .settings = settings});
        if (measureOnly) return ToldBy(LeftUndoneText(fixture::TestWords), Refused);
        return ToldBy(CompletionText(fixture::TestWords), {});
    }
};

TEST_F(DryRunTest, TellsWhatTheRealRunLeavesAloneAndNothingElse) {
    const std::string folder = Path("docs");
    fixture::MakeFolder(folder);
    fixture::MakeFolder(Join(folder, "held"));
    fixture::WriteBytes(Join(Join(folder, "held"), "inside"), {'h'});
    fixture::WriteBytes(Join(folder, "plain"), {'p'});
    fixture::WriteBytes(Join(folder, "read-only"), {'r'});
    fixture::MakeReadOnly(Join(folder, "read-only"));
    std::vector<std::string> paths = {folder};
    if (fixture::PossibleHere([&] { fixture::MakeFifo(Path("fifo")); })) {
        paths.push_back(Path("fifo"));
    }
    // Another job walks this folder meanwhile.
    const platform::FolderLockResult walking =
        platform::LockFolder(Join(folder, "held").c_str(), platform::FolderHold::Exclusive);
    ASSERT_NE(walking.lock, platform::NoFolderLock);

    const Told dry = Run(paths, true);
    EXPECT_EQ(fixture::ReadBytes(Join(folder, "plain")), fixture::Bytes{'p'});
    const Told real = Run(paths, false);
    platform::UnlockFolder(walking.lock);

    EXPECT_TRUE(dry.leftUndone);
    EXPECT_EQ(dry, real);
    EXPECT_TRUE(real.lines.contains(Join(folder, "held")));
    EXPECT_TRUE(dry.lines.contains(Join(folder, "read-only")));
}

TEST_F(DryRunTest, TellsAFolderThatCannotBeListed) {
    const std::string folder = Path("docs");
    const std::string shut = Join(folder, "shut");
    fixture::MakeFolder(folder);
    fixture::MakeFolder(shut);
    int result = -1;
    FIXTURE_OR_SKIP(result = fixture::RunWithUnlistableFolder(shut, [&] {
                        const Told dry = Run({folder}, true);
                        const Told real = Run({folder}, false);
                        return dry == real && dry.lines.contains("unlisted: 1:") &&
                                       dry.lines.contains(shut + " (no right)")
                                   ? 0
                                   : 1;
                    }));
    EXPECT_EQ(result, 0);
}

}  // namespace
