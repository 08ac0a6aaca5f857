#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "job_fixture.h"

namespace {

using fixture::Bytes;
using fixture::Join;
using fixture::MakeFolder;
using fixture::MakeSymbolicLink;

// The Windows back end measures by opening each file, as a look there tells too little.
#ifdef _WIN32
constexpr bool MeasuredByLooks = false;
#else
constexpr bool MeasuredByLooks = true;
#endif

struct KnownFile {
    std::string path;
    Bytes plain;
};

// A walked folder with whatever a case puts in it, and a folder beside it that no walk may
// reach. Each case names the files both passes must handle and those they must leave alone.
struct Scene {
    std::string inside;
    std::string outside;
    std::string target;  // the pattern of `inside` unless a case names something else
    std::vector<KnownFile> handled;
    std::vector<KnownFile> untouched;
    // Files the transform pass tells it left alone; the rest of `untouched` are left by design.
    std::uint32_t refused = 0;
    // Of those, the ones a look cannot tell from a file to change: the measuring pass counts
    // them, and the transform pass steps the bar over them as it leaves them.
    std::vector<KnownFile> refusedByTheOpenOnly;
    std::unique_ptr<fixture::LockedElsewhere> lock;

    std::string In(const std::string& name) const { return Join(inside, name); }
    std::string Out(const std::string& name) const { return Join(outside, name); }

    std::string Put(std::vector<KnownFile>& into, const std::string& path) {
        auto seed = static_cast<std::uint32_t>(handled.size() + untouched.size() + 1);
        Bytes plain = fixture::RandomBytes(1000 * seed + 300, seed);
        fixture::WriteBytes(path, plain);
        into.push_back({path, plain});
        return path;
    }
    // A file beside the special one, to show that the walk went on past it.
    void PutOrdinaryFile() { Put(handled, In("ordinary")); }
};

struct Case {
    const char* name;
    void (*build)(Scene& scene);
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case Cases[] = {
    {"ReadOnlyFile",
     [](Scene& s) {
         s.PutOrdinaryFile();
         fixture::MakeReadOnly(s.Put(s.untouched, s.In("read-only")));
         s.refused = 1;
     }},
    {"FileLockedByAnotherProcess",
     [](Scene& s) {
         s.PutOrdinaryFile();
         s.lock = std::make_unique<fixture::LockedElsewhere>(s.Put(s.untouched, s.In("locked")));
         if (MeasuredByLooks) s.refusedByTheOpenOnly.push_back(s.untouched.back());
         s.refused = 1;
     }},
    {"Fifo",
     [](Scene& s) {
         s.PutOrdinaryFile();
         fixture::MakeFifo(s.In("fifo"));
     }},
    {"LinkToAFileOutside",
     [](Scene& s) {
         s.PutOrdinaryFile();
         MakeSymbolicLink(s.Put(s.untouched, s.Out("file")), s.In("link"));
     }},
    {"LinkToAFolderOutside",
     [](Scene& s) {
         s.PutOrdinaryFile();
         MakeFolder(s.Out("folder"));
         s.Put(s.untouched, Join(s.Out("folder"), "file"));
         MakeSymbolicLink(s.Out("folder"), s.In("link"));
     }},
    {"LinkToNothing",
     [](Scene& s) {
         s.PutOrdinaryFile();
         MakeSymbolicLink(s.In("missing"), s.In("link"));
     }},
    {"FileWithTwoNamesInside",
     [](Scene& s) {
         s.PutOrdinaryFile();
         fixture::MakeHardLink(s.Put(s.handled, s.In("first name")), s.In("second name"));
     }},
    {"FileWithTwoNamesInDifferentFolders",
     [](Scene& s) {
         s.PutOrdinaryFile();
         MakeFolder(s.In("sub"));
         fixture::MakeHardLink(s.Put(s.handled, s.In("name")), Join(s.In("sub"), "other name"));
     }},
    {"FileWithASecondNameOutside",
     [](Scene& s) {
         s.PutOrdinaryFile();
         fixture::MakeHardLink(s.Put(s.handled, s.In("name")), s.Out("other name"));
     }},
    {"FileAsTheTarget",
     [](Scene& s) {
         s.target = s.Put(s.handled, s.In("file"));
         s.Put(s.untouched, s.In("beside"));
     }},
    {"LinkToAFileAsTheTarget",
     [](Scene& s) {
         MakeSymbolicLink(s.Put(s.handled, s.Out("file")), s.In("link"));
         s.target = s.In("link");
     }},
    {"LinkToAFolderAsTheTarget",
     [](Scene& s) {
         MakeFolder(s.Out("folder"));
         s.Put(s.handled, Join(s.Out("folder"), "file"));
         MakeSymbolicLink(s.Out("folder"), s.In("link"));
         s.target = fixture::FolderPattern(s.In("link"));
     }},
    {"ReadOnlyFileAsTheTarget",
     [](Scene& s) {
         s.target = s.Put(s.untouched, s.In("read-only"));
         fixture::MakeReadOnly(s.target);
         s.refused = 1;
     }},
    {"FifoAsTheTarget",
     [](Scene& s) {
         s.target = s.In("fifo");
         fixture::MakeFifo(s.target);
         s.refused = 1;
     }},
};

class BothPasses : public fixture::JobFixture, public ::testing::WithParamInterface<Case> {
  protected:
    Scene MakeScene() {
        Scene scene{
            Path("inside"), Path("outside"), fixture::FolderPattern(Path("inside")), {}, {}, 0, {},
            nullptr};
        MakeFolder(scene.inside);
        MakeFolder(scene.outside);
        return scene;
    }
};

TEST_P(BothPasses, CountAndChangeTheSameFilesEachOnceAndTellWhatTheyRefused) {
    Scene scene = MakeScene();
    FIXTURE_OR_SKIP(GetParam().build(scene));
    Key = "\xD3\x4A\x9E";
    Target(scene.target);

    std::uint32_t expectedTotal = 0;
    int expectedSteps = 0;
    auto count = [&](const std::vector<KnownFile>& files) {
        for (const auto& file : files) {
            expectedTotal += file.plain.size();
            expectedSteps += static_cast<int>((file.plain.size() + BlockSize - 1) / BlockSize);
        }
    };
    count(scene.handled);
    count(scene.refusedByTheOpenOnly);
    EXPECT_EQ(MeasureTarget(), expectedTotal);
    display.steps = 0;
    TransformTarget();
    EXPECT_EQ(display.steps, expectedSteps);
    EXPECT_EQ(Undone.skipped.count, scene.refused);

    for (const auto& file : scene.handled) {
        EXPECT_TRUE(
            fixture::SameBytes(fixture::ReadBytes(file.path), fixture::Encoded(file.plain, Key)))
            << file.path;
    }
    for (const auto& file : scene.untouched) {
        EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(file.path), file.plain)) << file.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, BothPasses, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

using SameFilesTest = fixture::JobFixture;

// Shows that the lock, and nothing else about the file, kept the walk away from it.
TEST_F(SameFilesTest, ALockedFileIsHandledOnceTheOtherProcessLetsGo) {
    std::string path = Path("file");
    Bytes plain = fixture::RandomBytes(5000, 9);
    fixture::WriteBytes(path, plain);
    fixture::LockedElsewhere lock(path);
    Key = "\x10\xEF";
    Target(path);
    TransformTarget();
    ASSERT_TRUE(fixture::SameBytes(fixture::ReadBytes(path), plain));

    lock.Release();
    EXPECT_EQ(MeasureTarget(), 5000u);
    TransformTarget();
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(path), fixture::Encoded(plain, Key)));
}

}  // namespace
