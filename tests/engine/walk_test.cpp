#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/passes/encode_job.h"
#include "engine/passes/file_workers.h"
#include "engine/passes/walk.h"
#include "job_fixture.h"
#include "job_pause.h"
#include "platform/enumeration.h"

namespace {

using fixture::Bytes;
using fixture::Encoded;
using fixture::Join;
using fixture::MakeFolder;
using fixture::RandomBytes;
using fixture::ReadBytes;
using fixture::SameBytes;
using fixture::WriteBytes;

struct TreeFile {
    std::string path;
    Bytes plain;
};

struct Tree {
    std::string root;
    std::vector<TreeFile> files;     // every file the walk must handle
    std::vector<TreeFile> dotFiles;  // files it must leave alone
};

// The names at every level of a test tree. One character each, for the climb back from such
// a folder. At each level the name the system enumerates first is made a folder, so that a
// walk which did not descend at once would reach a sibling file too early.
const std::vector<std::string> LevelNames = {"a", "b", "c", "d", "e"};
constexpr int FolderLevels = 2;

void ForEachListedEntry(const std::string& folder,
                        const std::function<void(const platform::DirEntry&)>& visit) {
    platform::DirEntry entry;
    platform::FindHandle find = platform::FindFirst(fixture::FolderPattern(folder).c_str(),
                                                    platform::LinkPolicy::Follow, entry);
    if (find == platform::NoFind) return;
    do {
        if (entry.name[0] != '.') visit(entry);
    } while (platform::FindNext(find, entry));
    platform::FindClose(find);
}

// Names are enumerated in the same order in every folder of one file system when they are
// made in the same order, which a probe folder tells.
std::string FirstListedOf(const std::vector<std::string>& names, const std::string& probe) {
    MakeFolder(probe);
    for (const auto& name : names) WriteBytes(Join(probe, name), {});
    std::string first;
    ForEachListedEntry(probe, [&first](const platform::DirEntry& entry) {
        if (first.empty()) first = entry.name;
    });
    return first;
}

// Where a depth-first walk over the system's enumeration order must meet each file.
void CollectInWalkOrder(const std::string& folder, std::vector<std::string>& paths) {
    ForEachListedEntry(folder, [&](const platform::DirEntry& entry) {
        std::string path = Join(folder, entry.name);
        if (entry.isDirectory) {
            CollectInWalkOrder(path, paths);
        } else {
            paths.push_back(path);
        }
    });
}

// Two blocks each, no two sizes alike.
void AddFile(Tree& tree, std::vector<TreeFile>& into, const std::string& path) {
    auto seed = static_cast<std::uint32_t>(tree.files.size() + tree.dotFiles.size() + 1);
    Bytes plain = RandomBytes(1100 + 37 * seed, seed);
    WriteBytes(path, plain);
    into.push_back({path, plain});
}

void BuildLevel(Tree& tree, const std::string& folder, const std::string& folderName, int level) {
    MakeFolder(folder);
    for (const auto& name : LevelNames) {
        std::string path = Join(folder, name);
        if (name == folderName && level < FolderLevels) {
            BuildLevel(tree, path, folderName, level + 1);
        } else {
            AddFile(tree, tree.files, path);
        }
    }
}

class WalkTest : public fixture::JobFixture {
  protected:
    // Three levels of files below `name`, the first listed entry of each level a folder,
    // plus an empty folder, a dot file and a dot folder holding files and a folder.
    Tree MakeTree(const std::string& name) {
        if (folderName_.empty()) folderName_ = FirstListedOf(LevelNames, Path("probe"));
        Tree tree{Path(name), {}, {}};
        BuildLevel(tree, tree.root, folderName_, 0);
        MakeFolder(Join(tree.root, "empty"));
        AddFile(tree, tree.dotFiles, Join(tree.root, ".profile"));
        std::string cache = Join(tree.root, ".cache");
        MakeFolder(cache);
        MakeFolder(Join(cache, "sub"));
        AddFile(tree, tree.dotFiles, Join(cache, "a"));
        AddFile(tree, tree.dotFiles, Join(Join(cache, "sub"), "b"));
        return tree;
    }

    // The file the walk must meet first when it descends at once.
    std::string DeepestFirst(const Tree& tree) const {
        std::string path = tree.root;
        for (int level = 0; level <= FolderLevels; ++level) path = Join(path, folderName_);
        return path;
    }

    static std::uint32_t SizeOf(const std::vector<TreeFile>& files) {
        std::uint32_t total = 0;
        for (const auto& file : files) total += static_cast<std::uint32_t>(file.plain.size());
        return total;
    }

    static void ExpectEncoded(const TreeFile& file) {
        EXPECT_TRUE(SameBytes(ReadBytes(file.path), Encoded(file.plain, Key))) << file.path;
    }

    static void ExpectUnchanged(const TreeFile& file) {
        EXPECT_TRUE(SameBytes(ReadBytes(file.path), file.plain)) << file.path;
    }

    // The tree's files in the order the walk hands them over.
    static std::vector<TreeFile> InWalkOrder(const Tree& tree) {
        std::vector<std::string> order;
        CollectInWalkOrder(tree.root, order);
        std::vector<TreeFile> files;
        for (const auto& path : order) {
            auto file = std::find_if(tree.files.begin(), tree.files.end(),
                                     [&path](const TreeFile& each) { return each.path == path; });
            if (file != tree.files.end()) files.push_back(*file);
        }
        EXPECT_EQ(files.size(), tree.files.size());
        return files;
    }

    // The window's job over the tree, on its own display, stopped on the way.
    void RunStoppedWindowJob(const Tree& tree) {
        fixture::RecordingDisplay run;
        JobWindow = &run;
        TargetFolder(tree.root);
        const std::string pattern = TargetPath;
        RunWindowJob();
        JobWindow = &display;
        EXPECT_EQ(std::string(TargetPath), pattern);
        EXPECT_EQ(StopRequested, 1);
        EXPECT_EQ(run.operations.back(), "SetButtonCaption(ПУСК)");
    }

    // A stopped job begins the first files the walk met and finishes each whole.
    static void ExpectOnlyTheFirstBegun(const Tree& tree, const std::vector<TreeFile>& inWalkOrder,
                                        std::size_t begun) {
        for (std::size_t i = 0; i < inWalkOrder.size(); ++i) {
            if (i < begun) {
                ExpectEncoded(inWalkOrder[i]);
            } else {
                ExpectUnchanged(inWalkOrder[i]);
            }
        }
        for (const auto& file : tree.dotFiles) ExpectUnchanged(file);
    }

  private:
    std::string folderName_;
};

TEST_F(WalkTest, BothPassesReachEveryFileOnceAndPutTargetPathBack) {
    Tree tree = MakeTree("tree");
    Key = "\xE1\x02\x93\x44\xF5";
    TargetFolder(tree.root);
    const std::string pattern = TargetPath;

    EXPECT_EQ(MeasureTarget(), SizeOf(tree.files));
    EXPECT_EQ(std::string(TargetPath), pattern);
    TransformTarget();
    EXPECT_EQ(std::string(TargetPath), pattern);

    EXPECT_EQ(display.steps, static_cast<int>(2 * tree.files.size()));
    for (const auto& file : tree.files) ExpectEncoded(file);
    for (const auto& file : tree.dotFiles) ExpectUnchanged(file);
}

// Threads that count blocks at once must neither lose a step nor add one: the steps of a pass
// and the count left over are those of the blocks, whichever thread handled which file. The
// threads start with the first file, or in the middle of the walk, after the walk's own thread
// has handled the first files, as in a real job.
TEST_F(WalkTest, ManyFilesAtOnceStepTheBarOncePerBlocksPerStepBlocks) {
    for (const int filesBefore : {settings.filesBeforeFileWorkers, 100}) {
        SCOPED_TRACE("files before the threads: " + std::to_string(filesBefore));
        settings.filesBeforeFileWorkers = filesBefore;
        std::string root = Path("many" + std::to_string(filesBefore));
        MakeFolder(root);
        std::vector<TreeFile> files;
        std::uint32_t blocks = 0;
        for (std::uint32_t i = 0; i < 240; ++i) {
            std::string folder = Join(root, "folder" + std::to_string(i % 4));
            if (i < 4) MakeFolder(folder);
            const std::uint32_t size = 1 + (i * 613) % (3 * BlockSize);
            files.push_back({Join(folder, "file" + std::to_string(i)), RandomBytes(size, i)});
            WriteBytes(files.back().path, files.back().plain);
            blocks += (size + BlockSize - 1) / BlockSize;
        }
        Key = "\x5A\xC3\x0F";
        TargetFolder(root);
        display.recordSteps = false;
        display.steps = 0;

        MeasureTarget();
        BlocksPerStep = 7;
        BlockCount = 0;
        TransformTarget();

        EXPECT_EQ(display.steps, static_cast<int>(blocks / 7));
        EXPECT_EQ(BlockCount, static_cast<std::int32_t>(blocks % 7));
        for (const auto& file : files) ExpectEncoded(file);
    }
}

// Where the system starts no more threads, each pass asks once and its walk handles every
// file, the same steps of the bar as threads would give; asking again for every file would
// find the same, at the cost of a failed start per file.
TEST_F(WalkTest, WhenNoFileThreadCanStartThePassTriesOnceAndTheWalkHandlesEveryFile) {
    static int startsTried = 0;
    startsTried = 0;
    settings.beforeFileThreadStarts = [] {
        ++startsTried;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    settings.fileWorkers = 4;
    const std::string root = Path("nothreads");
    MakeFolder(root);
    std::vector<TreeFile> files;
    for (std::uint32_t i = 0; i < 3U * JobSettings{}.filesBeforeFileWorkers; ++i) {
        files.push_back({Join(root, "file" + std::to_string(i)), RandomBytes(1500, i)});
        WriteBytes(files.back().path, files.back().plain);
    }
    Key = "\x3E\x91";
    TargetFolder(root);
    display.recordSteps = false;

    // Once per pass: the measuring pass is shared between the threads too.
    MeasureTarget();
    EXPECT_EQ(startsTried, 1);
    TransformTarget();
    EXPECT_EQ(startsTried, 2);

    EXPECT_EQ(display.steps, static_cast<int>(2 * files.size()));
    for (const auto& file : files) ExpectEncoded(file);
}

// Where the job is when the stop comes: a file taken by a thread is begun even before it is
// opened, so both places let that file finish.
struct StopPoint {
    fixture::JobPause::Place place;
    const char* name;
    const char* tree;
};

const StopPoint StopPoints[] = {
    {fixture::JobPause::Place::BeforeFile, "before the file is opened", "unopened"},
    {fixture::JobPause::Place::BeforeWindow, "inside the file", "inside"},
};

int fileThreadStarts = 0;

// The first file thread starts and no other, as where the system starts no more.
void StartOnlyOneFileThread() {
    if (++fileThreadStarts > 1) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

// Several threads take later files while one is in file n, as the next test holds them. Here
// one thread begins every file, in the walk's order: the walk's own, or the one file thread the
// walk hands them over to, so that later files wait handed over when the stop comes.
TEST_F(WalkTest, AStopFinishesTheCurrentFileAndLeavesEveryLaterOneAtAnyDepth) {
    if (settings.fileWorkers > 1) settings.beforeFileThreadStarts = StartOnlyOneFileThread;
    Key = "\x6D\xC4\x1B";
    const std::size_t fileCount = MakeTree("count").files.size();
    for (const StopPoint& stop : StopPoints) {
        for (std::size_t n = 1; n <= fileCount; ++n) {
            SCOPED_TRACE("stop in file " + std::to_string(n) + ", " + stop.name);
            const Tree tree = MakeTree(stop.tree + std::to_string(n));
            const std::vector<TreeFile> files = InWalkOrder(tree);
            ASSERT_EQ(files.front().path, DeepestFirst(tree))
                << "this file system lists names in a different order in each folder, so the "
                   "tree cannot show whether the walk descends at once";
            fileThreadStarts = 0;
            const fixture::JobPause inFileN({stop.place, static_cast<int>(n)},
                                            [](std::uint64_t) { StopRequested = 1; });

            RunStoppedWindowJob(tree);

            ASSERT_TRUE(inFileN.Reached());
            ExpectOnlyTheFirstBegun(tree, files, n);
        }
    }
}

// A stop at a file or window of a job on several threads, which share the tree as they walk it:
// each file begun (a thread came before it, held or not) is finished whole after the stop, those
// not yet opened too, and none other is begun. Which files those are is the threads' to choose.
TEST_F(WalkTest, AStopWhileSeveralThreadsHaveBegunFilesFinishesThoseAndBeginsNoOther) {
    if (settings.fileWorkers == 1) {
        GTEST_SKIP() << "the walk's own thread begins one file at a time";
    }
    settings.filesBeforeFileWorkers = 0;
    Key = "\x2B\x9E\x50";
    for (const StopPoint& stop : StopPoints) {
        SCOPED_TRACE(stop.name);
        const std::string root = Path(stop.tree);
        MakeFolder(root);
        std::vector<TreeFile> files;
        for (std::uint32_t i = 0; i < 48; ++i) {
            const std::string folder = Join(root, "folder" + std::to_string(i % 4));
            if (i < 4) MakeFolder(folder);
            files.push_back({Join(folder, "file" + std::to_string(i)), RandomBytes(700, i)});
            WriteBytes(files.back().path, files.back().plain);
        }
        const fixture::JobPause atFile8({stop.place, 8}, [](std::uint64_t) { StopRequested = 1; });

        RunStoppedWindowJob({root, files, {}});

        ASSERT_TRUE(atFile8.Reached());
        std::size_t encoded = 0;
        for (const TreeFile& file : files) {
            const Bytes now = ReadBytes(file.path);
            if (SameBytes(now, Encoded(file.plain, Key))) {
                ++encoded;
            } else {
                EXPECT_TRUE(SameBytes(now, file.plain)) << file.path << " is half done";
            }
        }
        EXPECT_EQ(encoded,
                  static_cast<std::size_t>(atFile8.Arrivals(fixture::JobPause::Place::BeforeFile)));
        EXPECT_LT(encoded, files.size());
    }
}

TEST_F(WalkTest, ASubFolderAtTheTopOfTheFileSystemClimbsBackToTheTop) {
    Tree tree = MakeTree("top");
    Key = "\x3E\xA9";
    auto walkFromTheTop = [this](const std::string& top) {
        TargetFolder(top);
        const std::string pattern = TargetPath;
        TransformTarget();
        return TargetPath == pattern ? 0 : 1;
    };
    int result = -1;
    FIXTURE_OR_SKIP(result = fixture::RunWithFolderAsTop(tree.root, walkFromTheTop));
    if (result == fixture::NotPossibleHere) {
        GTEST_SKIP() << "only an administrator or root can make a folder the top";
    }

    EXPECT_EQ(result, 0) << "TargetPath was not the top's pattern again after the walk";
    for (const auto& file : tree.files) ExpectEncoded(file);
    for (const auto& file : tree.dotFiles) ExpectUnchanged(file);
}

TEST_F(WalkTest, AFolderThatCannotBeListedIsSkippedAndTheWalkGoesOn) {
    std::string root = Path("root");
    std::string shut = Join(root, "shut");
    MakeFolder(root);
    MakeFolder(shut);
    MakeFolder(Join(root, "open"));
    const TreeFile files[] = {{Join(root, "x"), RandomBytes(1500, 1)},
                              {Join(Join(root, "open"), "z"), RandomBytes(700, 2)},
                              {Join(root, "y"), RandomBytes(40, 3)}};
    const TreeFile inside = {Join(shut, "inside"), RandomBytes(300, 4)};
    for (const auto& file : files) WriteBytes(file.path, file.plain);
    WriteBytes(inside.path, inside.plain);
    Key = "\x77\xD0\x1E";

    auto walkAroundIt = [this, &root, &shut] {
        TargetFolder(root);
        const std::string pattern = TargetPath;
        if (MeasureTarget() != 1500 + 700 + 40) return 1;
        if (TargetPath != pattern) return 2;
        TransformTarget();
        if (TargetPath != pattern) return 3;
        if (Undone.unlisted.count != 1) return 4;
        return Undone.unlisted.paths[0] == shut &&
                       Undone.unlisted.why[0] == platform::Unlisted::NoRight
                   ? 0
                   : 5;
    };
    int result = -1;
    FIXTURE_OR_SKIP(result = fixture::RunWithUnlistableFolder(shut, walkAroundIt));
    ASSERT_NE(result, fixture::NotPossibleHere) << "the folder could still be listed";

    EXPECT_EQ(result, 0) << "1: wrong total, 2 and 3: TargetPath not put back by a pass, 4: the "
                            "folder not counted as one that could not be listed, 5: not named "
                            "as one without the right";
    for (const auto& file : files) ExpectEncoded(file);
    ExpectUnchanged(inside);
}

TEST_F(WalkTest, TargetsWithNothingToDoChangeNothing) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& folder)> makeTarget;
    };
    const Case cases[] = {
        {"an empty folder",
         [](const std::string& folder) { return fixture::FolderPattern(folder); }},
        {"a folder holding only dot names",
         [](const std::string& folder) {
             WriteBytes(Join(folder, ".hidden"), Bytes(10, 1));
             MakeFolder(Join(folder, ".git"));
             WriteBytes(Join(Join(folder, ".git"), "config"), Bytes(10, 2));
             return fixture::FolderPattern(folder);
         }},
        {"a folder that does not exist",
         [](const std::string& folder) { return fixture::FolderPattern(Join(folder, "gone")); }},
        {"a file that does not exist",
         [](const std::string& folder) { return Join(folder, "gone"); }},
        {"a file whose name begins with a dot",
         [](const std::string& folder) {
             WriteBytes(Join(folder, ".profile"), Bytes(10, 3));
             return Join(folder, ".profile");
         }},
    };
    Key = "\x42";
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = Path("case" + std::to_string(++number));
        MakeFolder(folder);
        Target(c.makeTarget(folder));
        const std::string target = TargetPath;

        EXPECT_EQ(MeasureTarget(), 0u);
        EXPECT_EQ(std::string(TargetPath), target);
        TransformTarget();
        EXPECT_EQ(std::string(TargetPath), target);
    }
    EXPECT_EQ(display.steps, 0);
}

TEST_F(WalkTest, EntriesWhosePathWouldNotFitTargetPathOrNotOpenAreSkippedByBothPasses) {
    // Folders of long names down to one whose path leaves room for a 100-character name.
    const std::size_t longest =
        std::min(platform::PathCapacity - 1, fixture::LongestOpenablePath());
    std::string root = Path("deep");
    MakeFolder(root);
    const std::size_t rest = longest - 101 - root.size();
    const std::size_t levels = (rest + 200) / 201;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < levels; ++i) {
        std::size_t withSeparator = rest / levels + (i < rest % levels ? 1 : 0);
        folders.emplace_back(withSeparator - 1, static_cast<char>('a' + i % 26));
    }
    auto in = [&folders](std::vector<std::string> names) {
        names.insert(names.begin(), folders.begin(), folders.end());
        return names;
    };
    struct Entry {
        std::vector<std::string> parts;
        Bytes plain;
        bool handled;
    };
    const Entry entries[] = {
        {{"near"}, Bytes(1, 1), true},
        {in({std::string(100, 'f')}), Bytes(10, 2), true},         // the longest path
        {in({std::string(101, 'g')}), Bytes(100, 3), false},       // one too long
        {in({std::string(96, 'h'), "z"}), Bytes(1000, 4), true},   // the longest pattern
        {in({std::string(97, 'i'), "z"}), Bytes(2000, 5), false},  // one too long
    };
    for (const auto& entry : entries) {
        FIXTURE_OR_SKIP(fixture::WriteDeepFile(root, entry.parts, entry.plain));
    }
    Key = "\xB5\x0C";
    TargetFolder(root);
    const std::string pattern = TargetPath;

    EXPECT_EQ(MeasureTarget(), 1u + 10u + 1000u);
    EXPECT_EQ(std::string(TargetPath), pattern);
    TransformTarget();
    EXPECT_EQ(std::string(TargetPath), pattern);
    EXPECT_EQ(Undone.skipped.count, 1u);
    ASSERT_EQ(Undone.unlisted.count, 1u);
    // Named by its whole path, which is longer than TargetPath holds.
    std::string tooLong = root;
    for (const std::string& part : in({std::string(97, 'i')})) tooLong = Join(tooLong, part);
    EXPECT_EQ(std::string(Undone.unlisted.paths[0]), tooLong);
    EXPECT_EQ(Undone.unlisted.why[0], platform::Unlisted::TooDeep);
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.parts.back() + " of " + std::to_string(entry.plain.size()) + " bytes");
        Bytes expected = entry.handled ? Encoded(entry.plain, Key) : entry.plain;
        EXPECT_TRUE(SameBytes(fixture::ReadDeepFile(root, entry.parts), expected));
    }
}

// The start control gives a folder as its pattern. Should a path it found to be a file have
// become a folder by the time the job starts, the job must not wander into the folder above.
TEST_F(WalkTest, AFolderNamedWithoutItsPatternLeavesEveryFileAlone) {
    std::string parent = Path("parent");
    std::string docs = Join(parent, "docs");
    MakeFolder(parent);
    MakeFolder(docs);
    const TreeFile files[] = {{Join(parent, "sibling"), RandomBytes(100, 1)},
                              {Join(docs, "inside"), RandomBytes(100, 2)}};
    for (const auto& file : files) WriteBytes(file.path, file.plain);
    Key = "\x21\x8F";
    Target(docs);

    RunWindowJob();

    EXPECT_EQ(std::string(TargetPath), docs);
    for (const auto& file : files) ExpectUnchanged(file);
}

// Names as long as Linux allows, 255 bytes, also beneath Wine; two-byte characters, so that
// a name's length in bytes is not taken for its length in characters.
TEST_F(WalkTest, NamesAsLongAsTheSystemAllowsAreWalked) {
    auto longest = [](char last) {
        std::string name;
        for (int i = 0; i < 127; ++i) name += "\xD0\xB6";  // ж
        return name + last;
    };
    const std::string root = Path("long");
    const std::string folder = Join(root, longest('d'));
    MakeFolder(root);
    MakeFolder(folder);
    const TreeFile files[] = {{Join(root, longest('f')), RandomBytes(1300, 1)},
                              {Join(folder, longest('g')), RandomBytes(400, 2)}};
    for (const auto& file : files) WriteBytes(file.path, file.plain);
    Key = "\x19\xE4";
    TargetFolder(root);

    EXPECT_EQ(MeasureTarget(), 1300u + 400u);
    TransformTarget();

    EXPECT_EQ(Undone.skipped.count + Undone.unlisted.count, 0u);
    for (const auto& file : files) ExpectEncoded(file);
}

// A folder named with a name longer than the system takes is told as such, not as one that is
// out of reach, nor as one that is not there: the user is to shorten the name.
TEST_F(WalkTest, AFolderWhoseNameIsTooLongIsNamedAsSuch) {
    const std::string tooLong = Path(std::string(256, 'n'));
    Key = "\x4A";
    TargetFolder(tooLong);

    EXPECT_EQ(MeasureTarget(), 0u);
    TransformTarget();

    ASSERT_EQ(Undone.unlisted.count, 1u);
    EXPECT_EQ(std::string(Undone.unlisted.paths[0]), tooLong);
    EXPECT_EQ(Undone.unlisted.why[0], platform::Unlisted::NameTooLong);
    EXPECT_EQ(CompletionText(fixture::TestWords),
              "done\n\nunlisted: 1:\n" + tooLong + " (name too long)");
}

// Only the whole ending of a separator and "*.*" makes a folder pattern. The engine must be safe
// for every caller, not only for the window, which refuses such paths: cutting three characters
// off these once led to a file beside the folder, or climbed back to the folder around.
TEST_F(WalkTest, APathEndingInAStarOtherwiseNamesThatEntryAlone) {
    // Windows names cannot hold "*", and a walk there must not take it for a wildcard.
    constexpr bool StarsInNames = platform::PathSeparator == '/';
    std::string parent = Path("parent");
    std::string t = Join(parent, "t");
    MakeFolder(parent);
    MakeFolder(t);
    MakeFolder(Join(t, "mydir"));
    std::vector<TreeFile> files;
    auto put = [&files](const std::string& path) {
        files.push_back({path, RandomBytes(1200 + 100 * files.size(), files.size() + 1)});
        WriteBytes(path, files.back().plain);
    };
    put(Join(t, "abc"));
    put(Join(Join(t, "mydir"), "inside"));
    if (StarsInNames) {
        MakeFolder(Join(t, "mydir*"));
        put(Join(Join(t, "mydir*"), "inside"));
        put(Join(t, "a*"));
        put(Join(parent, "ta*"));
        put(Join(parent, "t*.*"));
    }
    struct Case {
        std::string target;
        std::string encoded;  // the one file the target names, if any
    };
    const Case cases[] = {
        {Join(t, "a*"), StarsInNames ? Join(t, "a*") : ""},
        {Join(t, "mydir*"), ""},
        {Join(parent, "t*.*"), StarsInNames ? Join(parent, "t*.*") : ""},
    };
    Key = "\x4C\x91";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Target(c.target);

        MeasureTarget();
        EXPECT_EQ(std::string(TargetPath), c.target);
        TransformTarget();
        EXPECT_EQ(std::string(TargetPath), c.target);

        for (auto& file : files) {
            const bool named = file.path == c.encoded;
            if (named) {
                ExpectEncoded(file);
                file.plain = Encoded(file.plain, Key);
            } else {
                ExpectUnchanged(file);
            }
        }
    }
}

}  // namespace
