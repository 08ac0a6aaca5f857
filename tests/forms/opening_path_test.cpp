// The path a window opens with, from the program's arguments, and how the path box shows one
// too long for it.

#include "forms/opening_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Opening {
    const char* name;
    std::vector<std::string> arguments;
    std::string path;
};

class OpeningPathTest : public ::testing::TestWithParam<Opening> {};

TEST_P(OpeningPathTest, TakesTheFirstArgumentThatIsNoOption) {
    EXPECT_EQ(OpeningPath(GetParam().arguments), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningPathTest,
    ::testing::Values(Opening{"None", {}, ""}, Opening{"OnePath", {"/home/a b"}, "/home/a b"},
                      Opening{"OptionsPassedOver", {"-x", "--name", "/a", "/b"}, "/a"},
                      Opening{"EmptyPassedOver", {"", "/a"}, "/a"},
                      Opening{"DashesEndTheOptions", {"--", "-report.txt"}, "-report.txt"},
                      Opening{"OptionsThenDashes", {"-x", "--", "--", "/a"}, "--"},
                      Opening{"DashesAlone", {"--"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathBoxTextOf, ShortensAPathTooLongForTheBoxInItsMiddle) {
    const std::string path = "/home/" + std::string(600, 'a') + "/letter-07.txt";

    const std::string shown = PathBoxTextOf(path, 500);

    // "…" is one unit of the box's 500.
    EXPECT_EQ(shown.size(), 499u + std::string("…").size());
    EXPECT_EQ(shown.substr(0, 9), "/home/aaa");
    EXPECT_NE(shown.find("…"), std::string::npos);
    EXPECT_EQ(shown.substr(shown.size() - 14), "/letter-07.txt");
}

// An emoji is two units of the box: a text of such characters must not pass its limit.
TEST(PathBoxTextOf, CountsWhatTheBoxCounts) {
    std::string path = "/";
    for (int index = 0; index < 300; ++index) path += "\xF0\x9F\x93\x81";

    const std::string shown = PathBoxTextOf(path, 500);

    int units = 0;
    for (const char byte : shown) {
        units += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        units += (static_cast<unsigned char>(byte) & 0xF8) == 0xF0;
    }
    EXPECT_LE(units, 500);
    EXPECT_GE(units, 498);
}

}  // namespace
