#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "faults.h"
#include "platform/path_attributes.h"
#include "platform/path_limits.h"

namespace {

using fixture::Join;

TEST(PathAttributesTest, TellWhetherAPathNamesSomethingAndWhetherAFolder) {
    fixture::TempFolder temp;
    const std::string folder = Join(temp.Path(), "folder");
    const std::string file = Join(folder, "file");
    fixture::MakeFolder(folder);
    fixture::WriteBytes(file, {1, 2});
    // Where links cannot be made, the other cases still hold.
    const bool links = fixture::PossibleHere([&] {
        fixture::MakeSymbolicLink(folder, Join(temp.Path(), "link to folder"));
        fixture::MakeSymbolicLink(Join(temp.Path(), "missing"),
                                  Join(temp.Path(), "link to nothing"));
    });
    // Where a name may hold wildcards they are ordinary characters; elsewhere a path with them
    // names nothing.
    const bool wildcardNames = fixture::PossibleHere([&] {
        try {
            fixture::WriteBytes(Join(folder, "*.*"), {});
        } catch (const std::runtime_error&) {
            throw fixture::NotPossible("no wildcards in names");
        }
    });

    struct Case {
        std::string path;
        bool exists;
        bool isDirectory;
        bool isLink = false;
    };
    const Case cases[] = {
        {file, true, false},
        {folder, true, true},
        {folder + platform::PathSeparator, true, true},
        {Join(temp.Path(), "link to folder"), true, true, true},
        {Join(temp.Path(), "link to nothing"), false, false, true},
        {Join(temp.Path(), "missing"), false, false},
        {fixture::FolderPattern(folder), wildcardNames, false},
        {Join(folder, "fil?"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.isLink && !links) continue;
        platform::PathAttributes attributes = platform::HoldTarget(c.path.c_str()).attributes;
        EXPECT_EQ(attributes.exists, c.exists);
        EXPECT_EQ(attributes.isDirectory, c.isDirectory);
    }
}

}  // namespace
