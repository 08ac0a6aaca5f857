#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/left_undone.h"
#include "job_fixture.h"

// A job changes each file once, whatever changes under it while it walks: a file or folder it
// meets a second time (under a second name, moved ahead of the walk, mounted a second time) is
// left alone and named, the password file is never changed under any name, and nothing of the
// kernel's own file systems is touched.

namespace {

using fixture::Bytes;
using fixture::Join;
namespace fs = std::filesystem;

const std::string Password = "k3y";

std::string FolderOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

// A target of two folders, a and b, one file each. A case acts once the first file of the job
// is done, on the job's own thread: the walk is then in one of the folders and has not yet
// entered the other.
struct Moment {
    std::string firstDone;
    std::string walked;  // the folder of the first file done
    std::string notYet;  // the other folder
};

struct Case {
    const char* name;
    void (*act)(const Moment& at);
    // What the job names as met twice.
    std::string (*metTwice)(const Moment& at);
};

const Case Cases[] = {
    {"AFileMovedIntoAFolderNotYetWalked",
     [](const Moment& at) { fs::rename(at.firstDone, Join(at.notYet, "moved")); },
     [](const Moment& at) { return Join(at.notYet, "moved"); }},
    {"AFileLinkedIntoAFolderNotYetWalked",
     [](const Moment& at) { fixture::MakeHardLink(at.firstDone, Join(at.notYet, "linked")); },
     [](const Moment& at) { return Join(at.notYet, "linked"); }},
    {"AWalkedFolderMovedIntoOneNotYetWalked",
     [](const Moment& at) { fs::rename(at.walked, Join(at.notYet, "moved")); },
     [](const Moment& at) { return Join(at.notYet, "moved"); }},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class MetOnce : public fixture::JobFixture, public ::testing::WithParamInterface<Case> {
  protected:
    static inline Moment at;
    static inline const Case* acting = nullptr;

    static void Heard(const char* path, std::uint64_t, bool) {
        if (!at.firstDone.empty()) return;
        at.firstDone = path;
        at.walked = FolderOf(path);
        at.notYet = Join(FolderOf(at.walked), at.walked.ends_with("a") ? "b" : "a");
        acting->act(at);
    }

    void SetUp() override {
        fixture::JobFixture::SetUp();
        at = {};
        acting = &GetParam();
        // The walk's own thread handles these few files, so that the case acts between them.
        settings.filesBeforeFileWorkers = 1000;
        settings.transformListener = Heard;
    }
};

// Every file under the target is one of the originals encoded once: none plain, none twice.
void ExpectEachEncodedOnce(const std::string& target, const std::vector<Bytes>& plain) {
    std::vector<bool> seen(plain.size(), false);
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        if (!entry.is_regular_file()) continue;
        const Bytes now = fixture::ReadBytes(entry.path().string());
        bool known = false;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            if (!fixture::SameBytes(now, fixture::Encoded(plain[i], Password))) continue;
            known = seen[i] = true;
        }
        EXPECT_TRUE(known) << entry.path() << " is not encoded once";
    }
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(seen[i]) << "file " << i;
}

TEST_P(MetOnce, EveryFileIsEncodedOnceAndWhatIsMetAgainIsNamed) {
    const std::string target = Path("target");
    fixture::MakeFolder(target);
    std::vector<Bytes> plain;
    for (const char* name : {"a", "b"}) {
        fixture::MakeFolder(Join(target, name));
        plain.push_back(fixture::RandomBytes(3000, static_cast<std::uint32_t>(plain.size() + 1)));
        fixture::WriteBytes(Join(Join(target, name), "file"), plain.back());
    }

    const std::string told = RunPlannedJob({target}, Password);

    EXPECT_NE(told.find("met twice: 1:\n" + GetParam().metTwice(at)), std::string::npos) << told;
    ExpectEachEncodedOnce(target, plain);
}

INSTANTIATE_TEST_SUITE_P(Changes, MetOnce, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

using JobIntegrityTest = fixture::JobFixture;

// A folder of the tree mounted a second time inside it shows every file twice: each is encoded
// once, and the second place is named.
TEST_F(JobIntegrityTest, AFolderMountedASecondTimeInsideTheTreeIsWalkedOnce) {
    const std::string target = Path("target");
    fixture::MakeFolder(target);
    fixture::MakeFolder(Join(target, "data"));
    fixture::MakeFolder(Join(target, "view"));
    const Bytes plain = fixture::RandomBytes(5000, 7);
    fixture::WriteBytes(Join(target, "data/file"), plain);
    const int result = fixture::RunWithBindMount(Join(target, "data"), Join(target, "view"), [&] {
        const std::string told = RunPlannedJob({target}, Password);
        const bool named =
            told.find("met twice: 1:\n" + Join(target, "data")) != std::string::npos ||
            told.find("met twice: 1:\n" + Join(target, "view")) != std::string::npos;
        const bool once = fixture::SameBytes(fixture::ReadBytes(Join(target, "data/file")),
                                             fixture::Encoded(plain, Password));
        return named && once ? 0 : 1;
    });
    if (result == fixture::NotPossibleHere) GTEST_SKIP() << "no bind mount here";
    EXPECT_EQ(result, 0);
}

// The plan finds the password file wherever it truly is: through a symbolic link into a target
// it is refused, as inside one; a second name of it outside leaves its first name inside alone,
// and named, whatever else the job changes.
TEST_F(JobIntegrityTest, ThePasswordFileIsNeverChangedUnderAnyName) {
    const std::string target = Path("pt");
    const std::string key = Join(target, "key");
    fixture::MakeFolder(target);
    const Bytes keyBytes = {'a', 'b', 'c', '\n'};
    fixture::WriteBytes(key, keyBytes);
    const Bytes other = fixture::RandomBytes(2000, 3);
    fixture::WriteBytes(Join(target, "other"), other);

    fixture::MakeSymbolicLink(key, Path("symbolic"));
    const std::string symbolic = Path("symbolic");
    EXPECT_EQ(PlanJob({target}, Password, &symbolic).refusal.why,
              PlanRefusal::Why::PasswordFileInside);

    fixture::MakeHardLink(key, Path("hard"));
    const std::string hard = Path("hard");
    PlannedTargets planned = PlanJob({target}, Password, &hard);
    ASSERT_FALSE(planned.Refused());
    RunJobOver({.plan = &planned.plan, .words = &fixture::TestWords, .settings = settings});

    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(key), keyBytes));
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(Join(target, "other")),
                                   fixture::Encoded(other, Password)));
    EXPECT_NE(CompletionText(fixture::TestWords).find("skipped: 1.\n" + key), std::string::npos)
        << CompletionText(fixture::TestWords);
}

// The kernel's own file systems hold settings, not files: refused as a target, and never
// entered when mounted inside one. Only a job that changes nothing is run over them.
TEST_F(JobIntegrityTest, TheKernelsOwnFileSystemsAreNeverWalked) {
    for (const char* path : {"/proc/sys/kernel", "/sys/kernel", "/proc/self"}) {
        EXPECT_EQ(PlanJob({path}, Password).refusal.why, PlanRefusal::Why::PseudoFileSystem)
            << path;
    }
    const std::string target = Path("target");
    fixture::MakeFolder(target);
    fixture::MakeFolder(Join(target, "settings"));
    fixture::WriteBytes(Join(target, "file"), fixture::RandomBytes(100, 1));
    static int measured = 0;
    measured = 0;
    settings.measureListener = [](const char*, platform::Refusal, std::uint64_t) { ++measured; };
    const int result = fixture::RunWithBindMount("/proc/sys/kernel", Join(target, "settings"), [&] {
        const std::string told = RunPlannedJob({target}, Password, true);
        return told.empty() && measured == 1 ? 0 : 1;
    });
    if (result == fixture::NotPossibleHere) GTEST_SKIP() << "no bind mount here";
    EXPECT_EQ(result, 0);
}

}  // namespace
