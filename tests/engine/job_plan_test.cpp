#include "engine/job_plan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults.h"
#include "files.h"
#include "platform/folder_lock.h"
#include "platform/path_limits.h"

namespace {

using fixture::Join;
using Why = PlanRefusal::Why;

class JobPlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::MakeFolder(Path("docs"));
        fixture::MakeFolder(Path("docs/old"));
        fixture::WriteBytes(Path("docs/letter"), {'a'});
        fixture::WriteBytes(Path("docs/old/note"), {'b'});
        fixture::WriteBytes(Path("key.txt"), {'k'});
    }

    // Names with "/" are made with the system's separator.
    std::string Path(std::string name) const {
        for (char& c : name)
            if (c == '/') c = platform::PathSeparator;
        return Join(temp.Path(), name);
    }

    static PlanRefusal RefusalOf(const std::vector<std::string>& paths,
                                 const std::string* passwordFile = nullptr) {
        return PlanTargets(paths, passwordFile).refusal;
    }

    fixture::TempFolder temp;
};

struct TargetCase {
    const char* name;
    std::string given;     // under the test's folder
    std::string expected;  // what TargetPath holds for it
};

TEST_F(JobPlanTest, APathBecomesAFilePathOrAFolderPattern) {
    const std::string pattern = fixture::FolderPattern(Path("docs"));
    const TargetCase cases[] = {
        {"file", "docs/letter", Path("docs/letter")},
        {"folder", "docs", pattern},
        {"folder with a separator", "docs/", pattern},
        {"file with a separator", "docs/letter/", Path("docs/letter")},
    };
    for (const TargetCase& test : cases) {
        const PlannedTargets planned = PlanTargets({Path(test.given)});
        ASSERT_FALSE(planned.Refused()) << test.name;
        EXPECT_EQ(planned.plan.Targets(), std::vector<std::string>{test.expected}) << test.name;
    }
}

TEST_F(JobPlanTest, APathThatNamesNothingIsRefusedWithTheSystemsReason) {
    for (const std::string& path : {Path("missing"), Path("docs/missing/x")}) {
        const PlanRefusal refusal = RefusalOf({path});
        EXPECT_EQ(refusal.why, Why::NoSuchPath) << path.substr(0, 80);
        EXPECT_EQ(refusal.what, path);
    }
    EXPECT_NE(RefusalOf({Path("missing")}).systemError, 0);
}

// Told as too long rather than as naming nothing, which would send the user looking for a typo.
TEST_F(JobPlanTest, APathOrANameTooLongIsRefusedAsTooLong) {
    std::string shortNames = Path("docs");
    while (shortNames.size() <= platform::PathCapacity) shortNames = Join(shortNames, "a");
    std::vector<std::string> paths = {
        Path("docs/" + std::string(256, 'x')),           // a name past 255 bytes
        Path(std::string(platform::PathCapacity, 'x')),  // one name past the whole limit
        shortNames,                                      // short names past the limit together
    };
    // A folder the system reaches, whose pattern would not fit the path the walk builds.
    const std::string base = Path("deep");
    fixture::MakeFolder(base);
    std::vector<std::string> parts;
    for (std::size_t length = base.size(); length < platform::PathCapacity - 4;) {
        parts.push_back(
            std::string(std::min<std::size_t>(200, platform::PathCapacity - 5 - length), 'd'));
        length += parts.back().size() + 1;
    }
    std::string deepest = base;
    for (const std::string& part : parts) deepest = Join(deepest, part);
    parts.push_back("f");
    if (fixture::PossibleHere([&] { fixture::WriteDeepFile(base, parts, {'f'}); })) {
        paths.push_back(deepest);
    }
    for (const std::string& path : paths) {
        const PlanRefusal refusal = RefusalOf({path});
        EXPECT_EQ(refusal.why, Why::NameTooLong) << path.size() << " bytes: " << path.substr(0, 80);
        EXPECT_EQ(refusal.what, path);
    }
}

#ifdef _WIN32
// A whole USB drive is encoded by its root, which loses its separator and names the drive.
// Of a drive no other job uses: every job on a drive holds its root shared.
TEST_F(JobPlanTest, ADriveRootIsAFolder) {
    int result = -1;
    FIXTURE_OR_SKIP(result = fixture::RunWithFolderAsTop(Path("docs"), [](const std::string& top) {
                        const PlannedTargets planned = PlanTargets({top + "\\"});
                        return !planned.Refused() &&
                                       planned.plan.Targets() == std::vector{top + "\\*.*"}
                                   ? 0
                                   : 1;
                    }));
    EXPECT_EQ(result, 0);
    for (const char* network : {"\\\\", "\\\\localhost", "\\\\localhost\\", "//server"}) {
        EXPECT_EQ(RefusalOf({network}).why, Why::FileSystemRoot) << network;
    }
}
#else
// Only the folder pattern's own ending is special: these are ordinary names on POSIX.
TEST_F(JobPlanTest, NamesWithWildcardCharactersAreOrdinaryNames) {
    fixture::WriteBytes(Path("x*"), {'x'});
    fixture::MakeFolder(Path("d?"));
    fixture::WriteBytes(Path("ends in *.*"), {'e'});
    for (const char* name : {"x*", "d?", "ends in *.*"}) {
        EXPECT_FALSE(PlanTargets({Path(name)}).Refused()) << name;
    }
    EXPECT_EQ(RefusalOf({Path("*")}).why, Why::NoSuchPath);
    // Given alone it would read as its folder's pattern, and the whole folder would be walked.
    fixture::WriteBytes(Path("docs/*.*"), {'s'});
    EXPECT_EQ(RefusalOf({Path("docs/*.*")}).why, Why::NoSuchPath);
}

TEST_F(JobPlanTest, EverySpellingOfTheRootIsRefused) {
    fixture::MakeSymbolicLink("/", Path("to root"));
    std::string up = Path("docs");
    for (int i = 0; i < 64; ++i) up += "/..";
    for (const std::string& root :
         {std::string("/"), std::string("//"), std::string("/."), std::string("/.."),
          std::string("/tmp/.."), up, Path("to root"), Path("to root/")}) {
        const PlanRefusal refusal = RefusalOf({root});
        EXPECT_EQ(refusal.why, Why::FileSystemRoot) << root;
        EXPECT_EQ(refusal.what, root);
    }
}
#endif

// One folder under two names would have its files transformed twice, which restores them.
TEST_F(JobPlanTest, PathsThatLeadToOnePlaceOrOneInsideAnotherAreRefused) {
    const bool links = fixture::PossibleHere([&] {
        fixture::MakeSymbolicLink(Path("docs"), Path("docs link"));
        fixture::MakeSymbolicLink(Path("docs/letter"), Path("letter link"));
    });
    const bool hardLinks =
        fixture::PossibleHere([&] { fixture::MakeHardLink(Path("docs/letter"), Path("hard")); });
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        bool refused;
        bool possible = true;
    };
    const Case cases[] = {
        {"apart", {Path("docs/old"), Path("key.txt")}, false},
        {"a name that only begins like another", {Path("docs"), Path("docsx")}, false},
        {"the same twice", {Path("docs"), Path("docs")}, true},
        {"spelt otherwise", {Path("docs"), Path("docs/old/..")}, true},
        {"inside an earlier one", {Path("docs"), Path("docs/old/note")}, true},
        {"around an earlier one", {Path("docs/old"), Path("docs")}, true},
        {"a link to the folder", {Path("docs link/old"), Path("docs")}, true, links},
        {"inside the folder a link leads to",
         {Path("docs"), Path("docs link/letter")},
         true,
         links},
        {"a link to a file", {Path("letter link"), Path("docs/letter")}, true, links},
        {"another name of the file", {Path("hard"), Path("docs/letter")}, true, hardLinks},
    };
    fixture::WriteBytes(Path("docsx"), {'x'});
    for (const Case& test : cases) {
        if (!test.possible) continue;
        const PlanRefusal refusal = RefusalOf(test.paths);
        EXPECT_EQ(refusal.why, test.refused ? Why::SamePlaceTwice : Why::None) << test.name;
        if (test.refused) {
            EXPECT_EQ(refusal.what, test.paths[1]) << test.name;
        }
    }
}

#ifndef _WIN32
TEST_F(JobPlanTest, AFolderUnderAMountOfItselfIsOnePlace) {
    fixture::MakeFolder(Path("bound"));
    const std::string docs = Path("docs"), bound = Path("bound");
    const int result = fixture::RunWithBindMount(docs, bound, [&] {
        const bool bothWays = RefusalOf({docs, bound}).why == Why::SamePlaceTwice &&
                              RefusalOf({bound + "/old", docs}).why == Why::SamePlaceTwice &&
                              RefusalOf({docs + "/old", bound}).why == Why::SamePlaceTwice;
        return bothWays ? 0 : 1;
    });
    if (result == fixture::NotPossibleHere) GTEST_SKIP() << "no bind mount here";
    EXPECT_EQ(result, 0);
}
#endif

TEST_F(JobPlanTest, APasswordFileInsideATargetIsRefused) {
    fixture::WriteBytes(Path("docs/old/key"), {'k'});
    struct Case {
        const char* name;
        std::string passwordFile;
        std::vector<std::string> paths;
        bool refused;
    };
    const Case cases[] = {
        {"outside", Path("key.txt"), {Path("docs")}, false},
        {"inside", Path("docs/old/key"), {Path("docs")}, true},
        {"inside the second target",
         Path("docs/old/key"),
         {Path("key.txt"), Path("docs/old")},
         true},
        {"the target itself", Path("key.txt"), {Path("key.txt")}, true},
        {"spelt otherwise", Path("docs/../docs/old/key"), {Path("docs")}, true},
        {"beside a file target", Path("docs/old/key"), {Path("docs/old/note")}, false},
    };
    for (const Case& test : cases) {
        const PlanRefusal refusal = RefusalOf(test.paths, &test.passwordFile);
        EXPECT_EQ(refusal.why, test.refused ? Why::PasswordFileInside : Why::None) << test.name;
        if (test.refused) {
            EXPECT_EQ(refusal.what, test.passwordFile) << test.name;
        }
    }
}

TEST_F(JobPlanTest, TheKeyIsTheWindows1251BytesOfAnAcceptedPassword) {
    const struct {
        const char* password;
        Why why;
        std::string key;
    } cases[] = {
        {"пароль", Why::None, "\xEF\xE0\xF0\xEE\xEB\xFC"},
        {"", Why::KeyLength, ""},
        {"123456789", Why::KeyLength, ""},
        {"a\x01", Why::KeyCharacter, ""},
        {"aä", Why::KeyCharacter, ""},
    };
    for (const auto& test : cases) {
        PlannedTargets planned = PlanJob({Path("docs")}, test.password);
        EXPECT_EQ(planned.refusal.why, test.why) << test.password;
        EXPECT_EQ(planned.plan.Key(), test.key) << test.password;
        if (test.why != Why::None) {
            EXPECT_TRUE(planned.plan.Targets().empty()) << test.password;
        }
    }
}

// Two jobs in one folder would each undo what the other did.
TEST_F(JobPlanTest, AFolderAnotherJobWorksInIsRefusedWithAllThatIsInIt) {
    const platform::FolderLockResult walking =
        platform::LockFolder(Path("docs/old").c_str(), platform::FolderHold::Exclusive);
    ASSERT_NE(walking.lock, platform::NoFolderLock);
    for (const char* inside : {"docs/old", "docs/old/note"}) {
        EXPECT_EQ(RefusalOf({Path(inside)}).why, Why::HeldByAnotherJob) << inside;
    }
    // Above it the walk meets it, and leaves it alone then.
    EXPECT_FALSE(PlanTargets({Path("docs")}).Refused());
    platform::UnlockFolder(walking.lock);
    EXPECT_FALSE(PlanTargets({Path("docs/old/note")}).Refused());
}

TEST_F(JobPlanTest, APlannedJobHoldsItsFoldersUntilReleased) {
    PlannedTargets first = PlanTargets({Path("docs/old")});
    ASSERT_FALSE(first.Refused());
    EXPECT_EQ(RefusalOf({Path("docs/old/note")}).why, Why::HeldByAnotherJob);
    EXPECT_EQ(RefusalOf({Path("docs/old")}).why, Why::HeldByAnotherJob);
    // Files given alone share their folder with each other, not with a job over it.
    PlannedTargets file = PlanTargets({Path("docs/letter")});
    ASSERT_FALSE(file.Refused());
    EXPECT_FALSE(PlanTargets({Path("docs/letter")}).Refused());
    EXPECT_EQ(RefusalOf({Path("docs")}).why, Why::HeldByAnotherJob);
    first.plan.ReleaseHolds();
    file.plan.ReleaseHolds();
    EXPECT_FALSE(PlanTargets({Path("docs")}).Refused());
}

}  // namespace
