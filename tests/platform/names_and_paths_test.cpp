#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/passes/encode_job.h"
#include "job_fixture.h"
#include "platform/enumeration.h"
#include "platform/path_attributes.h"
#include "platform/thread.h"

namespace {

using fixture::Bytes;
using fixture::Encoded;
using fixture::FolderPattern;
using fixture::Join;
using fixture::MakeFolder;
using fixture::RandomBytes;
using fixture::ReadBytes;
using fixture::SameBytes;
using fixture::WriteBytes;
using platform::PathSeparator;

// Chinese, for which Windows-1251 has no bytes, and an emoji, two UTF-16 units.
const std::string ForeignName = "文件 😀.bin";
const std::string ForeignFolder = "папка 中文";

std::map<std::string, bool> Listed(const std::string& pattern) {
    std::map<std::string, bool> isDirectory;
    platform::DirEntry entry;
    platform::FindHandle find =
        platform::FindFirst(pattern.c_str(), platform::LinkPolicy::Follow, entry);
    if (find == platform::NoFind) return isDirectory;
    do {
        isDirectory[entry.name] = entry.isDirectory;
    } while (platform::FindNext(find, entry));
    platform::FindClose(find);
    return isDirectory;
}

struct TreeFile {
    std::string path;
    Bytes plain;
};

class NamesAndPathsTest : public fixture::JobFixture {
  protected:
    // A file with a foreign name in a folder with one, a file whose path is more than 300
    // characters longer than the root's, a plain one, and two whose names differ from the
    // plain one's only by a trailing dot or space, which Windows cuts off a path without the
    // \\?\ prefix.
    void SetUp() override {
        JobFixture::SetUp();
        MakeFolder(root);
        MakeFolder(Join(root, ForeignFolder));
        std::string deep = root;
        for (char letter : {'a', 'b', 'c'}) {
            deep = Join(deep, std::string(110, letter));
            MakeFolder(deep);
        }
        files = {{Join(Join(root, ForeignFolder), ForeignName), RandomBytes(2500, 1)},
                 {Join(deep, std::string(80, 'f') + ".bin"), RandomBytes(1100, 2)},
                 {Join(root, "plain"), RandomBytes(300, 3)},
                 {Join(root, "plain."), RandomBytes(200, 5)},
                 {Join(root, "plain "), RandomBytes(100, 6)}};
        for (const auto& file : files) WriteBytes(file.path, file.plain);
    }

    // Two whole runs of both passes: the first encodes every file, the second restores it.
    void EncodeAndRestore(const std::string& target, const std::vector<TreeFile>& expected) {
        Key = "\x5A\xC3\x17";
        Target(target);
        std::uint32_t total = 0;
        for (const auto& file : expected) total += static_cast<std::uint32_t>(file.plain.size());

        EXPECT_EQ(MeasureTarget(), total);
        TransformTarget();
        for (const auto& file : expected) {
            EXPECT_TRUE(SameBytes(ReadBytes(file.path), Encoded(file.plain, Key))) << file.path;
        }
        MeasureTarget();
        TransformTarget();
        for (const auto& file : expected) {
            EXPECT_TRUE(SameBytes(ReadBytes(file.path), file.plain)) << file.path;
        }
        EXPECT_EQ(std::string(TargetPath), target);
    }

    const std::string root = Path("root");
    std::vector<TreeFile> files;
};

TEST_F(NamesAndPathsTest, ForeignNamesAndLongPathsAreEncodedAndRestoredByAWholeWalk) {
    EXPECT_EQ(Listed(FolderPattern(Join(root, ForeignFolder))).count(ForeignName), 1u)
        << "the name is not given back as it was made";
    ASSERT_GT(files[1].path.size(), root.size() + 300);
    EXPECT_TRUE(platform::HoldTarget(files[0].path.c_str()).attributes.exists);
    EXPECT_TRUE(platform::HoldTarget(files[1].path.c_str()).attributes.exists);

    const struct {
        const char* name;
        std::string target;
        std::vector<TreeFile> files;
    } cases[] = {
        {"the folder", FolderPattern(root), files},
        {"the foreign name alone", files[0].path, {files[0]}},
        {"the long path alone", files[1].path, {files[1]}},
        {"a trailing dot alone", files[3].path, {files[3]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodeAndRestore(c.target, c.files);
    }
}

TEST_F(NamesAndPathsTest, AFolderReachedThroughAShareIsWalkedAsThroughItsDrive) {
    std::string share;
    FIXTURE_OR_SKIP(share = fixture::ThroughShare(root));
    EXPECT_TRUE(platform::HoldTarget(share.c_str()).attributes.isDirectory);

    EncodeAndRestore(FolderPattern(share), files);
}

// The current folder is the root's while the object lives.
class InRoot {
  public:
    explicit InRoot(const std::string& root) {
        std::filesystem::current_path(std::u8string(root.begin(), root.end()));
    }
    ~InRoot() { std::filesystem::current_path(saved_); }
    InRoot(const InRoot&) = delete;
    InRoot& operator=(const InRoot&) = delete;

  private:
    std::filesystem::path saved_ = std::filesystem::current_path();
};

TEST_F(NamesAndPathsTest, RelativePathsNameWhatTheyNameFromTheCurrentFolder) {
    InRoot inRoot(root);
    const std::string up = std::string("..") + PathSeparator;
    std::vector<std::string> targets = {
        "plain",
        std::string(".") + PathSeparator + "plain",
        ForeignFolder + PathSeparator + up + "plain",
        "./" + ForeignFolder + "/../plain",
    };
    std::string onDrive;
    if (fixture::PossibleHere([&] { onDrive = fixture::OnCurrentDrive("plain"); })) {
        targets.push_back(onDrive);
    }
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(platform::HoldTarget(target.c_str()).attributes.exists);
        EncodeAndRestore(target, {files[2]});
    }
    SCOPED_TRACE("a folder pattern");
    EncodeAndRestore(FolderPattern(ForeignFolder), {files[0]});
}

// The top folder of the temporary folder's path, listed from the top of its drive (or of the
// file system on POSIX), and through a share where there is one.
TEST(TopOfTheFileSystemTest, IsAFolderWhoseEntriesAreListed) {
    fixture::TempFolder temp;
    const std::filesystem::path temporary(std::u8string(temp.Path().begin(), temp.Path().end()));
    std::u8string topName = temporary.root_name().u8string();
    std::u8string firstName = temporary.relative_path().begin()->u8string();
    std::vector<std::string> tops = {std::string(topName.begin(), topName.end())};
    std::string share;
    if (fixture::PossibleHere([&] { share = fixture::ThroughShare(tops[0] + PathSeparator); })) {
        share.pop_back();
        tops.push_back(share);
    }
    for (const auto& top : tops) {
        SCOPED_TRACE(top);
        platform::PathAttributes attributes =
            platform::HoldTarget((top + PathSeparator).c_str()).attributes;
        EXPECT_TRUE(attributes.exists && attributes.isDirectory);
        std::map<std::string, bool> listed = Listed(FolderPattern(top));
        auto first = listed.find(std::string(firstName.begin(), firstName.end()));
        ASSERT_NE(first, listed.end());
        EXPECT_TRUE(first->second);
    }
}

// Each level of the walk holds its entry on the worker's stack, as deep as the longest path
// the system opens lets folders nest.
using DeepWalkTest = fixture::JobFixture;

TEST_F(DeepWalkTest, TheDeepestFolderTheSystemAllowsIsWalkedOnTheWorker) {
    FIXTURE_OR_SKIP(fixture::RefuseWhereDeepPathsAreSlow());
    const std::size_t longest =
        std::min(platform::PathCapacity - 1, fixture::LongestOpenablePath());
    const std::string deep = Path("deep");
    MakeFolder(deep);
    // One-character folders, so that the pattern of the deepest one, "\*.*" after it, fits.
    const std::size_t levels = (longest - deep.size() - 4) / 2;
    std::vector<std::string> parts(levels, "d");
    parts.push_back("x");
    const Bytes plain = RandomBytes(1500, 4);
    fixture::WriteDeepFile(deep, parts, plain);
    TargetFolder(deep);
    Key = "\xE1\x7B";

    WorkerThread = platform::CreateThread(EncodeThreadProc);
    ASSERT_NE(WorkerThread, nullptr);
    platform::ReleaseThread(WorkerThread);
    WorkerThread = nullptr;

    EXPECT_TRUE(SameBytes(fixture::ReadDeepFile(deep, parts), Encoded(plain, Key)))
        << levels << " levels";
}

}  // namespace
