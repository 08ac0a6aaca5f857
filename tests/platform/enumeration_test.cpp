/*
 * Checks which entries platform enumeration reports for a folder pattern or a single path, and how
 * it classes links under each link policy. The fixture builds a small folder afresh for each test,
 * Listed turns one enumeration into a map from name to kind, and the tests compare that map with
 * the expected one. Entries the system cannot create are noted in notMade, and the tests leave
 * them out of their expectations.
 */
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "faults.h"
#include "platform/enumeration.h"

namespace {

using fixture::Join;
using platform::LinkPolicy;

struct Kind {
    bool isDirectory;
    bool isSpecial;
    bool operator==(const Kind&) const = default;
};

constexpr Kind Folder{true, false};
constexpr Kind RegularFile{false, false};
constexpr Kind Special{false, true};

// GoogleTest finds this overload by argument lookup and prints the word in a failed comparison
// instead of the raw bytes.
void PrintTo(const Kind& kind, std::ostream* out) {
    *out << (kind.isDirectory ? "folder" : kind.isSpecial ? "special" : "file");
}

// An empty map means that FindFirst found nothing: once it succeeds, its first entry is recorded
// before FindNext is called. The map also drops the order, which the tests therefore do not depend
// on.
std::map<std::string, Kind> Listed(const std::string& pattern, LinkPolicy links) {
    std::map<std::string, Kind> entries;
    platform::DirEntry entry;
    platform::FindHandle find = platform::FindFirst(pattern.c_str(), links, entry);
    if (find == platform::NoFind) return entries;
    do {
        entries[entry.name] = {entry.isDirectory, entry.isSpecial};
    } while (platform::FindNext(find, entry));
    platform::FindClose(find);
    return entries;
}

// Links and a FIFO where the system can have them, so that the ordinary entries are checked
// everywhere.
class EnumerationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::MakeFolder(folder);
        fixture::MakeFolder(Join(folder, "sub"));
        fixture::WriteBytes(Join(folder, "name without dot"), {});
        fixture::WriteBytes(Join(folder, "name.with.dots"), {1});
        MakeSpecial("link to sub", [this](const std::string& path) {
            fixture::MakeSymbolicLink(Join(folder, "sub"), path);
        });
        MakeSpecial("link to file", [this](const std::string& path) {
            fixture::MakeSymbolicLink(Join(folder, "name.with.dots"), path);
        });
        MakeSpecial("fifo", fixture::MakeFifo);
    }

    bool Made(const std::string& name) const { return !notMade.contains(name); }

    fixture::TempFolder temp;
    // Built from temp's path, so it must stay declared after temp: members are initialized in the
    // order of declaration.
    const std::string folder = Join(temp.Path(), "folder");
    std::map<std::string, std::string> notMade;  // the name and why not

  private:
    // Only NotPossible is taken as the system lacking such an entry; another exception passes
    // through and fails the test.
    void MakeSpecial(const std::string& name, const std::function<void(const std::string&)>& make) {
        try {
            make(Join(folder, name));
        } catch (const fixture::NotPossible& notPossible) {
            notMade[name] = notPossible.what();
        }
    }
};

TEST_F(EnumerationTest, AFolderPatternYieldsEveryEntryAndNeverCallsALinkAFolder) {
    std::map<std::string, Kind> expected = {
        {".", Folder},
        {"..", Folder},
        {"sub", Folder},
        {"name without dot", RegularFile},
        {"name.with.dots", RegularFile},
        {"link to sub", Special},
        {"link to file", Special},
        {"fifo", Special},
    };
    std::erase_if(expected, [this](const auto& entry) { return !Made(entry.first); });
    EXPECT_EQ(Listed(fixture::FolderPattern(folder), LinkPolicy::Refuse), expected);
}

TEST_F(EnumerationTest, APathYieldsItsOwnEntryAlone) {
    struct Case {
        std::string path;
        // Under Follow a link keeps its own name but takes its target's kind, while a FIFO stays
        // special under either policy.
        LinkPolicy links;
        std::map<std::string, Kind> expected;
    };
    const Case cases[] = {
        {Join(folder, "name without dot"), LinkPolicy::Refuse, {{"name without dot", RegularFile}}},
        {Join(folder, "sub"), LinkPolicy::Refuse, {{"sub", Folder}}},
        {Join(folder, "link to file"), LinkPolicy::Follow, {{"link to file", RegularFile}}},
        {Join(folder, "link to file"), LinkPolicy::Refuse, {{"link to file", Special}}},
        {Join(folder, "link to sub"), LinkPolicy::Follow, {{"link to sub", Folder}}},
        {Join(folder, "fifo"), LinkPolicy::Follow, {{"fifo", Special}}},
        {Join(folder, "missing"), LinkPolicy::Follow, {}},
        // Where these would be wildcards, they must not stand for "name without dot".
        {Join(folder, "name*"), LinkPolicy::Follow, {}},
        {Join(folder, "name without do?"), LinkPolicy::Follow, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Skips the folder and the separator to get the bare name. "missing" and the wildcard
        // names are not in notMade, so their cases still run.
        if (!Made(c.path.substr(folder.size() + 1))) continue;
        EXPECT_EQ(Listed(c.path, c.links), c.expected);
    }
}

TEST_F(EnumerationTest, AFolderIsListedThroughALinkOnlyWhenLinksAreFollowed) {
    if (!Made("link to sub")) GTEST_SKIP() << notMade["link to sub"];
    std::string throughLink = fixture::FolderPattern(Join(folder, "link to sub"));
    // The target "sub" is left empty by SetUp, so only the two dot entries can appear.
    EXPECT_EQ(Listed(throughLink, LinkPolicy::Follow),
              (std::map<std::string, Kind>{{".", Folder}, {"..", Folder}}));
    EXPECT_TRUE(Listed(throughLink, LinkPolicy::Refuse).empty());
    EXPECT_TRUE(
        Listed(fixture::FolderPattern(Join(folder, "missing")), LinkPolicy::Follow).empty());
}

}  // namespace
