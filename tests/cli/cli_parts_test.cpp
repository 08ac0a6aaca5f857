#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_texts.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/password_file.h"
#include "cli/progress_line.h"
#include "cli/terminal_display.h"

namespace {

TEST(ProgressLineTest, ShowsPercentBytesSpeedAndTimeLeft) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    // Figures given by position are: measuring, bytes done, bytes in all, seconds. "hours left"
    // has 4999 MiB to go at 1 MiB/s, so 4999 s, told as 1:23:19. In "done beyond the total" 3072
    // bytes are cut to the total of 3000 before size and speed are told: both read 2.9 KiB, where
    // 3072 would give 3.0. With nothing done there is no speed, hence dashes for speed and time.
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
        {"done beyond the total",
         {false, 3 * 1024, 3000, 1.0},
         "100%  2.9 KiB / 2.9 KiB  2.9 KiB/s  0:00 left"},
        {"nothing to do", {false, 0, 0, 1.0}, "100%  0 B / 0 B  --/s  --:-- left"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(ProgressLine(test.figures, EnglishTexts), test.line) << test.name;
    }
    // The last size told in plain bytes; from 1024 on it is KiB with one decimal.
    EXPECT_EQ(SizeText(1023), "1023 B");
}

// Percent first; then each further part only whole, while it fits.
TEST(ProgressLineTest, FitsTheColumnsGiven) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    const ProgressFigures quarter{false, 25 * MiB, 100 * MiB, 1.0};
    // No limit applies at 0 columns. The parts end at columns 4, 26, 38 and 49, so 49 holds the
    // whole line, while 48 loses the time left and not just its last letter. Only the percent
    // itself is cut, as 2 columns show.
    const struct {
        std::size_t columns;
        const CliTexts& texts;
        std::string line;
    } cases[] = {
        {0, EnglishTexts, " 25%  25.0 MiB / 100.0 MiB  25.0 MiB/s  0:03 left"},
        {49, EnglishTexts, " 25%  25.0 MiB / 100.0 MiB  25.0 MiB/s  0:03 left"},
        {48, EnglishTexts, " 25%  25.0 MiB / 100.0 MiB  25.0 MiB/s"},
        {39, EnglishTexts, " 25%  25.0 MiB / 100.0 MiB  25.0 MiB/s"},
        {29, EnglishTexts, " 25%  25.0 MiB / 100.0 MiB"},
        {10, EnglishTexts, " 25%"},
        {2, EnglishTexts, " 2"},
        // Cyrillic letters are two bytes and one column each.
        {53, RussianTexts, " 25%  25.0 MiB / 100.0 MiB  25.0 MiB/s  0:03 осталось"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(ProgressLine(quarter, test.texts, test.columns), test.line) << test.columns;
    }
    // The measuring line is cut at the column instead of losing whole parts: seven letters, the
    // colon and the space make 9. A cut counted in bytes would end inside the word.
    EXPECT_EQ(ProgressLine({.measuring = true, .bytesTotal = 1536}, RussianTexts, 9), "подсчёт: ");
    EXPECT_EQ(SizeText(1024), "1.0 KiB");
}

// Small files end in a short block, which the bar counts whole: the line counts their bytes.
TEST(ProgressLineTest, BytesDoneAreCountedAsBytes) {
    TerminalJobDisplay display;
    TerminalJobDisplay::ForgetCounts();
    for (int i = 0; i < 10; ++i) {
        TerminalJobDisplay::CountMeasuredFile("f", platform::Refusal::None, 100);
    }
    TerminalJobDisplay::CountMeasuredFile("held", platform::Refusal::InUse, 0);
    BlocksPerStep = 1;
    display.SetProgressMaximum(1);
    for (int i = 0; i < 4; ++i) {
        display.StepProgress(1);
        TerminalJobDisplay::CountTransformedFile("f", 100, true);
    }
    // The fifth file has counted its block and is not done yet.
    display.StepProgress(1);
    EXPECT_EQ(display.Figures().bytesDone, 400u + 1024u);
    // Given back, or left alone once the measuring counted it: its block went to the bar, its
    // bytes are not done.
    TerminalJobDisplay::CountTransformedFile("f", 100, false);
    EXPECT_EQ(display.Figures().bytesDone, 400u);
    EXPECT_EQ(display.Figures().bytesTotal, 1000u);
    // Once the job has ended, whatever the bar was filled to.
    display.StepProgress(1000);
    display.ShowMessage("", "");
    EXPECT_EQ(display.Figures().bytesDone, 400u);
    const TerminalJobDisplay::FileCounts files = TerminalJobDisplay::Files();
    EXPECT_EQ(files.toChange, 10u);
    EXPECT_EQ(files.done, 4u);
    EXPECT_EQ(files.notBegun, 5u);
}

PasswordFileLine LineOf(const std::string& bytes) {
    std::size_t at = 0;
    // The cast keeps byte 0xFF, the first of a UTF-16 little-endian mark, at 255. As a signed char
    // it would be -1 and pass for the end of the file.
    return FirstLineOf(
        [&] { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : EOF; });
}

TEST(PasswordFileTest, TheFirstLineInEveryEncodingWindowsWrites) {
    using Problem = PasswordFileLine::Problem;
    const std::string longest(LongestPasswordLine, 'a');
    const struct {
        const char* name;
        std::string bytes;
        Problem problem;
        std::string text;
    } cases[] = {
        {"UTF-8", "Ключ\nsecond line", Problem::None, "Ключ"},
        {"UTF-8 with a mark, CR LF", "\xEF\xBB\xBFkey\r\n", Problem::None, "key"},
        {"no line end", "key", Problem::None, "key"},
        {"one letter", "k", Problem::None, "k"},
        {"empty", "", Problem::None, ""},
        {"the mark's beginning only", "\xEF\xBB", Problem::None, "\xEF\xBB"},
        {"UTF-16 little-endian, as PowerShell 5 writes",
         std::string("\xFF\xFEk\0\x1A\x04\r\0\n\0x\0", 12), Problem::None, "kК"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0k\x04\x1A\0\n", 8), Problem::None, "kК"},
        {"UTF-16 with a pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), Problem::None,
         "\xF0\x9F\x98\x80"},
        {"UTF-16 whose newline byte is inside a character", std::string("\xFF\xFE\x0A\x01\n\0", 6),
         Problem::None, "\xC4\x8A"},
        {"UTF-16 with a lone surrogate", std::string("\xFF\xFE\x00\xDC", 4), Problem::NotUtf16, ""},
        {"UTF-16 cut in its last character", std::string("\xFF\xFEk\0e", 5), Problem::OddUtf16, ""},
        {"UTF-16 cut in a pair", std::string("\xFE\xFF\xD8\x3D\xDE", 5), Problem::OddUtf16, ""},
        {"UTF-16 whose odd byte comes after the line", std::string("\xFF\xFEk\0\n\0x", 7),
         Problem::None, "k"},
        {"UTF-16 without a mark", std::string("k\0e\0y\0\r\0\n\0", 10), Problem::Utf16WithoutMark,
         ""},
        {"UTF-16 big-endian without a mark", std::string("\0k\0e\0y", 6), Problem::Utf16WithoutMark,
         ""},
        {"one letter of UTF-16 without a mark", std::string("k\0", 2), Problem::Utf16WithoutMark,
         ""},
        {"the longest line", longest + "\n", Problem::None, longest},
        {"a line too long", longest + "a", Problem::TooLong, ""},
    };
    for (const auto& test : cases) {
        const PasswordFileLine line = LineOf(test.bytes);
        EXPECT_EQ(line.problem, test.problem) << test.name;
        EXPECT_EQ(line.text, test.text) << test.name;
    }
}

// Within 80 columns, and telling every option and every exit status.
TEST(HelpTest, FitsEightyColumnsAndIsComplete) {
    for (const CliTexts* texts : {&EnglishTexts, &RussianTexts}) {
        const std::string help = texts->help;
        for (std::size_t at = 0; at < help.size();) {
            const std::size_t end = help.find('\n', at);
            const std::string line = help.substr(at, end - at);
            EXPECT_LE(console::Columns(line), 80u) << line;
            at = end + 1;
        }
        for (const char* told : {"--password-file", "--dry-run", "-x,", "--one-file-system",
                                 "--threads", "-q,", "--quiet", "-h,", "--help", "--version", "- ",
                                 " 0 ", " 1 ", " 2 ", " 3 ", "129", "130", "143"}) {
            EXPECT_NE(help.find(told), std::string::npos) << told;
        }
    }
}

TEST(OptionsTest, OptionsAndPathsInAnyOrder) {
    const ParsedOptions parsed =
        ParseOptions({"a", "--quiet", "--password-file", "key", "-", "--dry-run", "--", "--help"});
    EXPECT_TRUE(parsed.unknownOption.empty());
    // A lone "-" is a path, and after "--" even "--help" is one, so help stays off below. "key" is
    // missing here because the option before it took it as its value.
    EXPECT_EQ(parsed.options.paths, (std::vector<std::string>{"a", "-", "--help"}));
    EXPECT_EQ(parsed.options.passwordFile, "key");
    EXPECT_TRUE(parsed.options.hasPasswordFile && parsed.options.quiet && parsed.options.dryRun);
    EXPECT_FALSE(parsed.options.help);

    EXPECT_EQ(ParseOptions({"--password-file=k"}).options.passwordFile, "k");
    EXPECT_EQ(ParseOptions({"a", "-y"}).unknownOption, "-y");
    EXPECT_EQ(ParseOptions({"a", "--password-file"}).optionWithoutValue, "--password-file");
    EXPECT_EQ(ParseOptions({"a", "--threads"}).optionWithoutValue, "--threads");
    // A prefix of an option is not the option.
    EXPECT_EQ(ParseOptions({"--password-filex"}).unknownOption, "--password-filex");
    // The argument is reported whole, with its value, as the user typed it.
    EXPECT_EQ(ParseOptions({"--threadsy=2"}).unknownOption, "--threadsy=2");

    const ParsedOptions more = ParseOptions({"-x", "--threads", "12", "a", "--version"});
    EXPECT_TRUE(more.options.oneFileSystem && more.options.version);
    EXPECT_EQ(more.options.threads, 12);
    EXPECT_EQ(more.options.paths, (std::vector<std::string>{"a"}));
    // Digits followed by anything else are refused as a whole, not read as 9.
    EXPECT_EQ(ParseOptions({"--threads=9x"}).badThreads, "9x");
}

// What was made of the arguments, in one line: the options set, the paths, or the fault.
std::string Parsed(const std::vector<std::string>& arguments) {
    const ParsedOptions parsed = ParseOptions(arguments);
    if (!parsed.unknownOption.empty()) return "unknown " + parsed.unknownOption;
    if (!parsed.optionWithoutValue.empty()) return "no value " + parsed.optionWithoutValue;
    if (parsed.badThreads) return "bad threads " + *parsed.badThreads;
    if (parsed.badRecoverWay) return "bad recover " + *parsed.badRecoverWay;
    const CliOptions& options = parsed.options;
    std::string told;
    if (options.hasPasswordFile) told += "key=" + options.passwordFile + " ";
    if (options.threads) told += "threads=" + std::to_string(*options.threads) + " ";
    const char* const recoverModes[] = {"", "recover ", "recover=finish ", "recover=undo "};
    told += recoverModes[static_cast<int>(options.recover)];
    for (const auto& [set, name] : {std::pair{options.dryRun, "dry-run "},
                                    {options.quiet, "q "},
                                    {options.oneFileSystem, "x "},
                                    {options.help, "help "},
                                    {options.version, "version "}}) {
        if (set) told += name;
    }
    for (const std::string& path : options.paths) told += "[" + path + "]";
    return told;
}

// As the system's own programs take their options.
TEST(OptionsTest, TakenAsGetoptLongTakesThem) {
    const struct {
        std::vector<std::string> arguments;
        std::string parsed;
    } cases[] = {
        {{"-xq", "a"}, "q x [a]"},
        {{"-qxh"}, "q x help "},
        {{"--thr=2", "a"}, "threads=2 [a]"},
        {{"--thr", "2", "a"}, "threads=2 [a]"},
        {{"--pass", "k", "--one", "a", "--dry"}, "key=k dry-run x [a]"},
        {{"--password-file=", "a"}, "key= [a]"},
        {{"--rec"}, "recover "},
        {{"--rec=undo"}, "recover=undo "},
        {{"--recover=finish"}, "recover=finish "},
        {{"--vers", "--qu"}, "q version "},
        // A value that begins with "-" is the value all the same.
        {{"--password-file", "-", "a"}, "key=- [a]"},
        {{"--password-file", "-q", "a"}, "key=-q [a]"},
        // "--" ends the options; "-" and "" are paths; the paths keep their order.
        {{"b", "-q", "a", "--", "-x", "--help"}, "q [b][a][-x][--help]"},
        {{"-", "", "c"}, "[-][][c]"},
        {{"-xy", "a"}, "unknown -y"},
        {{"-yx", "a"}, "unknown -y"},
        {{"--x"}, "unknown --x"},
        {{"--quiet=1", "a"}, "unknown --quiet=1"},
        {{"--help=x"}, "unknown --help=x"},
        {{"a", "--thr"}, "no value --thr"},
        {{"a", "--password-file"}, "no value --password-file"},
        {{"--threads=0"}, "bad threads 0"},
        {{"--rec=fin"}, "bad recover fin"},
        {{"--recover="}, "bad recover "},
    };
    for (const auto& test : cases) {
        std::string arguments;
        for (const std::string& argument : test.arguments) arguments += "'" + argument + "' ";
        EXPECT_EQ(Parsed(test.arguments), test.parsed) << arguments;
    }
}

}  // namespace
