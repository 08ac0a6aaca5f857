// What a job holds on Windows: its targets from the plan on, the folders it lists, and every
// file and folder it meets, by volume serial and file index, whatever is renamed meanwhile.

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/job_plan.h"
#include "job_fixture.h"
#include "job_pause.h"

namespace {

using fixture::Bytes;
using fixture::Join;

constexpr char Password[] = "ключ";

std::wstring Wide(const std::string& path) {
    return fixture::SystemPath(path).wstring();
}

// The error MoveFileW gave, 0 when it moved.
DWORD Moved(const std::string& from, const std::string& to) {
    return MoveFileW(Wide(from).c_str(), Wide(to).c_str()) ? 0 : GetLastError();
}

// The completion text of a job that left one file or folder, under its list's heading.
std::string Told(const std::string& heading, const std::string& path) {
    return std::string(fixture::TestWords.finished) + "\n\n" + heading + "\n" + path;
}

std::string MetTwice(const std::string& path) {
    return Told(std::string(fixture::TestWords.metTwice) + "1:", path);
}

class HeldTargetsTest : public fixture::JobFixture {
  protected:
    // The job over the target through its plan, with act run between the plan and the job.
    template <typename Act>
    std::string PlanActAndRun(const std::string& target, Act act) {
        PlannedTargets planned = PlanJob({target}, Password);
        EXPECT_FALSE(planned.Refused());
        key = planned.plan.Key();
        act();
        RunJobOver({.plan = &planned.plan, .words = &fixture::TestWords, .settings = settings});
        return CompletionText(fixture::TestWords);
    }

    Bytes EncodedOnce(const Bytes& plain) const { return fixture::Encoded(plain, key); }

    std::string key;
};

// The folder the plan opened cannot be renamed away and replaced while the job holds it: its
// path keeps naming what was checked. A file target is held for its attributes alone, since a
// hold on its data would refuse the job's own open of it; it may be renamed, and the file then
// found at its path is not the one held and is left alone, as is the one held.
TEST_F(HeldTargetsTest, ATargetRenamedAndReplacedAfterThePlanLeadsTheJobNowhereNew) {
    const Bytes held = fixture::RandomBytes(3000, 1);
    const Bytes replacement = fixture::RandomBytes(2000, 2);
    struct Case {
        const char* name;
        bool folder;
    };
    for (const Case& c : {Case{"a folder", true}, Case{"a file", false}}) {
        SCOPED_TRACE(c.name);
        const std::string target = Path(std::string(c.name) + " target");
        const std::string moved = target + " moved";
        const std::string heldFile = c.folder ? Join(target, "file") : target;
        if (c.folder) fixture::MakeFolder(target);
        fixture::WriteBytes(heldFile, held);

        DWORD moveError = 0;
        const std::string told = PlanActAndRun(target, [&] {
            moveError = Moved(target, moved);
            if (moveError != 0) return;
            if (c.folder) fixture::MakeFolder(target);
            fixture::WriteBytes(heldFile, replacement);
        });

        if (c.folder) {
            EXPECT_EQ(moveError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(told, fixture::TestWords.finished);
            EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(heldFile), EncodedOnce(held)));
        } else {
            EXPECT_EQ(moveError, 0u);
            EXPECT_EQ(told, Told(std::string(fixture::TestWords.skipped) + "1" +
                                     fixture::TestWords.skippedReasons,
                                 target));
            EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(heldFile), replacement));
            EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(moved), held));
        }
    }
}

// Three folders, each with a file, walked one after the other on the walk's own thread, in the
// order the system lists them. The job is held before it opens its second file: the first file
// is done and closed, the first folder is walked, the second is being listed and the third is
// not yet walked.
class MovedAheadTest : public HeldTargetsTest {
  protected:
    static inline std::vector<std::string> Done;

    void SetUp() override {
        HeldTargetsTest::SetUp();
        settings.fileWorkers = 1;
        fixture::MakeFolder(Path("tree"));
        for (const char* name : Names) {
            fixture::MakeFolder(Join(Path("tree"), name));
            fixture::WriteBytes(Join(Join(Path("tree"), name), "file"), plain);
        }
        Done.clear();
        settings.transformListener = [](const char* path, std::uint64_t, bool) {
            Done.push_back(path);
        };
    }

    // What the walk met in the order it met it, when the job is held: the folder of the file
    // done, that of the file about to be opened, and the one not yet walked.
    struct Folders {
        std::string walked, listed, unwalked;
    };
    template <typename Act>
    std::string RunHeldBeforeTheSecondFile(Act act) {
        fixture::JobPause pause({fixture::JobPause::Place::BeforeFile, 2}, [&](std::uint64_t) {
            Folders folders{FolderOf(Done.at(0)), FolderOf(TargetPath), {}};
            for (const char* name : Names) {
                const std::string folder = Join(Path("tree"), name);
                if (folder != folders.walked && folder != folders.listed) folders.unwalked = folder;
            }
            act(folders);
        });
        const std::string told = PlanActAndRun(Path("tree"), [] {});
        EXPECT_TRUE(pause.Reached());
        return told;
    }

    static std::string FolderOf(const std::string& path) {
        return path.substr(0, path.find_last_of('\\'));
    }

    static constexpr const char* Names[] = {"p", "q", "r"};
    const Bytes plain = fixture::RandomBytes(1500, 3);
};

TEST_F(MovedAheadTest, AFileMovedIntoAFolderNotYetWalkedIsLeftAloneAndNamed) {
    std::string movedTo;
    DWORD moveError = ERROR_INVALID_FUNCTION;
    const std::string told = RunHeldBeforeTheSecondFile([&](const Folders& folders) {
        movedTo = Join(folders.unwalked, "moved here");
        moveError = Moved(Done[0], movedTo);
    });
    ASSERT_EQ(moveError, 0u);
    EXPECT_EQ(told, MetTwice(movedTo));
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(movedTo), EncodedOnce(plain)));
}

// The folder being listed cannot be moved away meanwhile; one walked already can.
TEST_F(MovedAheadTest, AFolderWalkedAndMovedIntoOneNotYetWalkedIsLeftAloneAndNamed) {
    std::string movedTo;
    DWORD moveError = ERROR_INVALID_FUNCTION;
    DWORD moveWhileListed = ERROR_INVALID_FUNCTION;
    const std::string told = RunHeldBeforeTheSecondFile([&](const Folders& folders) {
        moveWhileListed = Moved(folders.listed, Path("elsewhere"));
        movedTo = Join(folders.unwalked, "moved here");
        moveError = Moved(folders.walked, movedTo);
    });
    EXPECT_EQ(moveWhileListed, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    ASSERT_EQ(moveError, 0u);
    EXPECT_EQ(told, MetTwice(movedTo));
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(Join(movedTo, "file")), EncodedOnce(plain)));
}

// Under -x every sub-folder is on the volume of the folder it is in, which is told by the folder
// listed: the whole tree is walked.
TEST_F(HeldTargetsTest, StayingOnTheVolumeWalksEverySubFolderOfIt) {
    settings.stayOnFileSystem = true;
    const Bytes plain = fixture::RandomBytes(1200, 4);
    std::string folder = Path("top");
    fixture::MakeFolder(folder);
    std::vector<std::string> files;
    for (const char* name : {"a", "b", "c"}) {
        folder = Join(folder, name);
        fixture::MakeFolder(folder);
        files.push_back(Join(folder, "file"));
        fixture::WriteBytes(files.back(), plain);
    }
    EXPECT_EQ(PlanActAndRun(Path("top"), [] {}), fixture::TestWords.finished);
    for (const std::string& file : files) {
        EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(file), EncodedOnce(plain))) << file;
    }
}

}  // namespace
