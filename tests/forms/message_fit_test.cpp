// Words of a message shortened in their middle to the width a box may show.

#include "forms/message_fit.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

// Every character one pixel wide, whatever its bytes in UTF-8.
int CharactersOf(std::string_view line) {
    int characters = 0;
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx, so counting the others
    // counts characters: "…" is three bytes and counts as one.
    for (const char byte : line) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return characters;
}

struct Fitting {
    const char* name;
    std::string text;
    int width;
    std::string fitted;
};

class FitWordsToWidthTest : public ::testing::TestWithParam<Fitting> {};

TEST_P(FitWordsToWidthTest, ShortensOnlyWhatIsTooWide) {
    EXPECT_EQ(FitWordsToWidth(GetParam().text, GetParam().width, CharactersOf), GetParam().fitted);
}

// The ellipsis counts towards the width: in KeepsMoreOfItsEnd 6 characters, the ellipsis and 9
// more make 16. In WordByWord only the long word is cut, to 5, so the whole line may stay wider
// than that.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitWordsToWidthTest,
    ::testing::Values(
        Fitting{"FitsAsItIs", "/home/a.txt", 11, "/home/a.txt"},
        Fitting{"KeepsMoreOfItsEnd", "/home/user/archive/report-0123.txt", 16, "/home/…-0123.txt"},
        Fitting{"CutsBetweenCharacters", "/дом/папка/документ-07.txt", 12, "/дом…-07.txt"},
        Fitting{"EachLineByItself", "Пропущено:\n/aaaaaaaaaa/b-01\n/c\n", 10,
                "Пропущено:\n/aa…a/b-01\n/c\n"},
        Fitting{"WordByWord", "a bbbbbbbbbbbb c", 5, "a b…bbb c"},
        Fitting{"NoRoomLeavesTheEllipsis", "abcdef", 1, "…"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fifteen names as long as a folder tree makes them, alike but for their numbers.
TEST(FitWordsToWidth, NamesThatDifferAtTheirEndsStayApart) {
    std::string text = "Пропущено файлов: 15";
    // Makes each name 246 or 247 characters long, far over the 60 allowed, with the number close
    // to the end.
    const std::string folder = "/srv/" + std::string(230, 'x') + "/";
    for (int index = 1; index <= 15; ++index)
        text += "\n" + folder + "file-" + std::to_string(index) + ".bin";

    const std::string fitted = FitWordsToWidth(text, 60, CharactersOf);

    std::set<std::string> lines;
    std::size_t begin = 0;
    // No newline follows the last line: end is then npos, substr takes the rest, and the break
    // comes before end + 1 could wrap to 0.
    for (std::size_t end = fitted.find('\n'); begin <= fitted.size();
         begin = end + 1, end = fitted.find('\n', begin)) {
        const std::string line = fitted.substr(begin, end - begin);
        EXPECT_LE(CharactersOf(line), 60) << line;
        lines.insert(line);
        if (end == std::string::npos) break;
    }
    // The heading and 15 names. A set keeps equal lines once, so fewer would mean that two
    // shortened names had become the same.
    EXPECT_EQ(lines.size(), 16u);
    EXPECT_NE(fitted.find("/srv/xxx"), std::string::npos);
    EXPECT_NE(fitted.find("xxx/file-15.bin"), std::string::npos);
}

TEST(WidestMessageLine, HalfTheWorkAreaUpToACommonBoxLessItsMargins) {
    // 277 is 64 less than half of 683 rounded down; from 1024 on the result no longer grows.
    EXPECT_EQ(WidestMessageLine(683), 277);
    EXPECT_EQ(WidestMessageLine(1024), 436);
    EXPECT_EQ(WidestMessageLine(3840), 436);
}

}  // namespace
