#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_texts.h"
#include "cli/options.h"
#include "cli/progress_line.h"

namespace {

TEST(ProgressLineTest, ShowsPercentBytesSpeedAndTimeLeft) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    const struct {
        const char* name;
        ProgressFigures figures;
        std::string line;
    } cases[] = {
        {"measuring", {.measuring = true, .bytesTotal = 1536}, "measuring: 1.5 KiB"},
        {"just begun", {false, 0, 100 * MiB, 0.05}, "  0%  0 B / 100.0 MiB  --/s  --:-- left"},
        {"a quarter in a second",
         {false, 25 * MiB, 100 * MiB, 1.0},
         " 25%  25.0 MiB / 100.0 MiB  25.0 MiB/s  0:03 left"},
        {"hours left",
         {false, MiB, 5000 * MiB, 1.0},
         "  0%  1.0 MiB / 4.9 GiB  1.0 MiB/s  1:23:19 left"},
        // A file's last short block counts as a whole one, so the count may run ahead.
        {"blocks ahead of bytes",
         {false, 3 * 1024, 3000, 1.0},
         "100%  2.9 KiB / 2.9 KiB  2.9 KiB/s  0:00 left"},
        {"nothing to do", {false, 0, 0, 1.0}, "100%  0 B / 0 B  --/s  --:-- left"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(ProgressLine(test.figures, EnglishTexts), test.line) << test.name;
    }
    EXPECT_EQ(SizeText(1023), "1023 B");
    EXPECT_EQ(SizeText(1024), "1.0 KiB");
}

TEST(OptionsTest, OptionsAndPathsInAnyOrder) {
    const ParsedOptions parsed =
        ParseOptions({"a", "--quiet", "--password-file", "key", "-", "--dry-run", "--", "--help"});
    EXPECT_TRUE(parsed.unknownOption.empty());
    EXPECT_EQ(parsed.options.paths, (std::vector<std::string>{"a", "-", "--help"}));
    EXPECT_EQ(parsed.options.passwordFile, "key");
    EXPECT_TRUE(parsed.options.hasPasswordFile && parsed.options.quiet && parsed.options.dryRun);
    EXPECT_FALSE(parsed.options.help);

    EXPECT_EQ(ParseOptions({"--password-file=k"}).options.passwordFile, "k");
    EXPECT_EQ(ParseOptions({"a", "-x"}).unknownOption, "-x");
    EXPECT_EQ(ParseOptions({"a", "--password-file"}).optionWithoutValue, "--password-file");
}

}  // namespace
