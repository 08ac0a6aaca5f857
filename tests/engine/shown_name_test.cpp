/*
 * Checks how file names are made fit to show: ShownName is compared with exact expected strings,
 * then the job's completion text is searched for the same quoted forms. A fully printable name
 * must come through unchanged, spaces and quotes included, while control characters and invalid
 * UTF-8 make the whole name quoted.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/shown_name.h"

namespace {

TEST(ShownNameTest, ANameIsShownAsItIsOrQuotedAsTheShellReadsItBack) {
    const struct {
        const char* name;
        std::string given;
        // Adjacent quoted pieces that a shell joins into one word: for "a\nb" they are 'a', then
        // $'\n', then 'b'. Bytes without a short escape are octal, so 0x9B becomes \233.
        std::string shown;
    } cases[] = {
        {"plain", "/home/user/letter.txt", "/home/user/letter.txt"},
        {"spaces and quotes, printable", "it's a \"file\"", "it's a \"file\""},
        {"cyrillic", "/tmp/Письмо.txt", "/tmp/Письмо.txt"},
        {"newline", "a\nb", "'a'$'\\n''b'"},
        {"title escape", "\x1b]0;x\a.txt", "$'\\033'']0;x'$'\\a''.txt'"},
        {"clear screen", "\x1b[2J", "$'\\033''[2J'"},
        {"8-bit CSI as UTF-8",
         "a\xC2\x9B"
         "2J",
         "'a'$'\\302\\233''2J'"},
        {"8-bit CSI byte alone", "a\x9b", "'a'$'\\233'"},
        {"invalid UTF-8", "caf\xE9", "'caf'$'\\351'"},
        {"surrogate from UTF-16", "x\xED\xA0\x80", "'x'$'\\355\\240\\200'"},
        {"a quote beside a tab", "it's\t", "'it'\\''s'$'\\t'"},
        {"delete", "\x7f", "$'\\177'"},
    };
    for (const auto& test : cases) EXPECT_EQ(ShownName(test.given), test.shown) << test.name;
}

// What the windows show at the end of a job goes through the same rule.
TEST(ShownNameTest, TheCompletionTextNamesFilesByIt) {
    // The lists of files left undone outlive a test, so they are emptied before and after.
    ForgetLeftUndone();
    MeasurePass = 0;
    NoteSkippedFile("/data/a\nb");
    NotePartlyDoneFile("/data/\x1b[2J");
    const std::string text = CompletionText();
    EXPECT_NE(text.find("\n'/data/a'$'\\n''b'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n'/data/'$'\\033''[2J'"), std::string::npos) << text;
    // No raw escape byte may reach the text, even beside a correctly quoted copy.
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    ForgetLeftUndone();
}

}  // namespace
