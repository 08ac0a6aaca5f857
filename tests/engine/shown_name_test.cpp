#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/faults.h"
#endif

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/shown_name.h"

namespace {

// Each case names the file as ls 9.1 prints it with --quoting-style=shell-escape in a UTF-8
// locale, unless it says why not.
struct ShellCase {
    const char* what;
    std::string given;
    std::string shown;
    const char* unlikeLs = nullptr;
};

const std::vector<ShellCase> ShellCases = {
    {"plain", "letter.txt", "letter.txt"},
    {"in a folder", "docs/letter.txt", "docs/letter.txt"},
    {"cyrillic", "Письмо.txt", "Письмо.txt"},
    {"characters no shell reads", "a@b%c+d,e-f.g:h]i_j", "a@b%c+d,e-f.g:h]i_j"},
    {"a space", "a b", "'a b'"},
    {"a trailing space", "a ", "'a '"},
    {"a command substituted", "$(touch PWNED)", "'$(touch PWNED)'"},
    {"backquotes", "`id`", "'`id`'"},
    {"a command after another", "a;b", "'a;b'"},
    {"a pipe", "a|b", "'a|b'"},
    {"a pattern", "[ab]*?", "'[ab]*?'"},
    {"an assignment", "a=b", "'a=b'"},
    {"history", "!x", "'!x'"},
    {"redirections", "<a>", "'<a>'"},
    {"a backslash", "a\\b", "'a\\b'"},
    {"a comment's start", "#a", "'#a'"},
    {"a hash inside", "a#", "a#"},
    {"home alone", "~", "'~'"},
    {"a tilde inside", "a~", "a~"},
    {"a brace alone", "{", "'{'"},
    {"a brace beside a letter", "{x", "{x"},
    {"a single quote", "it's", "\"it's\""},
    {"a single quote first", "'a", "\"'a\""},
    {"a single quote and a space", "it's a file", "\"it's a file\""},
    {"a single quote and a dollar", "it's $HOME", "'it'\\''s $HOME'"},
    {"a single quote and a double one", "it's a \"file\"", "'it'\\''s a \"file\"'"},
    {"a single quote and a hash inside", "it's#", "'it'\\''s#'"},
    {"a single quote before a tab", "a'\tb", "'a'\\'''$'\\t''b'"},
    {"a tab before a single quote", "\t'a", "''$'\\t'\\''a'"},
    {"a single quote, a tab at the end", "it's\t", "'it'\\''s'$'\\t'",
     "ls keeps the state of its first look at the name: '''it'\\''s'$'\\t'"},
    {"an escape, a single quote, a tab", "\x1b'\t", "''$'\\033'\\'''$'\\t'",
     "ls drops the $ of the first escape: '\\033'\\'''$'\\t', read back another name"},
    {"a line end", "a\nb", "'a'$'\\n''b'"},
    {"a line end alone", "\n", "''$'\\n'"},
    {"a title set", "\x1b]0;x\a.txt", "''$'\\033'']0;x'$'\\a''.txt'"},
    {"the screen cleared", "\x1b[2J", "''$'\\033''[2J'"},
    {"8-bit CSI as UTF-8",
     "a\xC2\x9B"
     "2J",
     "'a'$'\\302\\233''2J'"},
    {"8-bit CSI byte alone", "a\x9b", "'a'$'\\233'"},
    {"invalid UTF-8 at the end", "caf\xE9", "'caf'$'\\351'"},
    {"invalid UTF-8 inside",
     "x\xE9"
     "ab",
     "'x'$'\\351''ab'"},
    {"surrogate from UTF-16", "x\xED\xA0\x80", "'x'$'\\355\\240\\200'"},
    {"delete", "\x7f", "''$'\\177'"},
    {"a line separator", "a\u2028b", "'a'$'\\342\\200\\250''b'"},
    {"right-to-left override", "\u202Eexe.txt", "''$'\\342\\200\\256''exe.txt'",
     "ls shows bidirectional controls as they are"},
    {"left-to-right isolate", "a\u2066b", "'a'$'\\342\\201\\246''b'",
     "ls shows bidirectional controls as they are"},
    {"right-to-left mark", "a\u200F", "'a'$'\\342\\200\\217'",
     "ls shows bidirectional controls as they are"},
    {"Arabic letter mark", "\u061Ca", "''$'\\330\\234''a'",
     "ls shows bidirectional controls as they are"},
    {"empty", "", "''", "no file has it"},
};

class ShownNameTest : public testing::Test {
  protected:
    void TearDown() override { ShowNamesAs(DecodeUtf8, NameQuoting::WhereEscaped); }
};

TEST_F(ShownNameTest, ForAShellANameIsQuotedAsLsQuotesIt) {
    ShowNamesAs(DecodeUtf8, NameQuoting::ForShell);
    for (const ShellCase& test : ShellCases) {
        EXPECT_EQ(ShownName(test.given), test.shown) << test.what;
    }
}

// A window's names are read, not pasted: quoted only where something in them is escaped.
TEST_F(ShownNameTest, InAWindowANameIsQuotedOnlyWhereSomethingIsEscaped) {
    const struct {
        const char* what;
        std::string given;
        std::string shown;
    } cases[] = {
        {"a Windows path", "C:\\Users\\Пётр\\My Documents\\it's $1.txt",
         "C:\\Users\\Пётр\\My Documents\\it's $1.txt"},
        {"a line end", "/data/a\nb", "'/data/a'$'\\n''b'"},
        {"a single quote before a tab", "it's\t", "'it'\\''s'$'\\t'"},
        {"a space before an escape", "a $(x)\x1b", "'a $(x)'$'\\033'"},
        {"right-to-left override", "/data/\u202Etxt.exe", "'/data/'$'\\342\\200\\256''txt.exe'"},
        {"empty", "", ""},
    };
    for (const auto& test : cases) EXPECT_EQ(ShownName(test.given), test.shown) << test.what;
}

// A set of one byte a character, as Latin-1 is, and a display that shows ASCII alone.
Utf8Character ReadLatin1(std::string_view bytes) {
    return {static_cast<unsigned char>(bytes[0]), 1};
}
Utf8Character ReadAscii(std::string_view bytes) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    return byte < 0x80 ? Utf8Character{byte, 1} : Utf8Character{};
}

// What the display can show is given in UTF-8, which its console turns back into the very
// bytes; the rest is escaped byte by byte.
TEST_F(ShownNameTest, TheDisplaysReadingDecidesWhatIsShownAndWhatEscaped) {
    const struct {
        CharacterReader read;
        std::string given;
        std::string shown;
    } cases[] = {
        {ReadLatin1, "caf\xE9", "caf\xC3\xA9"},
        {ReadLatin1, "\xE9 x", "'\xC3\xA9 x'"},
        {ReadLatin1, "a\x9B", "'a'$'\\233'"},
        {ReadAscii, "я.txt", "''$'\\321\\217''.txt'"},
        {ReadAscii, "a b", "'a b'"},
    };
    for (const auto& test : cases) {
        ShowNamesAs(test.read, NameQuoting::ForShell);
        EXPECT_EQ(ShownName(test.given), test.shown) << test.given;
    }
}

// What the windows show at the end of a job goes through the same rule.
TEST_F(ShownNameTest, TheCompletionTextNamesFilesByIt) {
    ForgetLeftUndone();
    MeasurePass = 0;
    NoteSkippedFile("/data/a\nb");
    NotePartlyDoneFile("/data/\x1b[2J");
    const std::string text = CompletionText();
    EXPECT_NE(text.find("\n'/data/a'$'\\n''b'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n'/data/'$'\\033''[2J'"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    ForgetLeftUndone();
}

#ifndef _WIN32

// What the program printed on stdout, run in the folder in a UTF-8 locale.
std::string Printed(const std::string& folder, const std::vector<std::string>& arguments) {
    int output[2];
    if (pipe(output) != 0) ADD_FAILURE() << "pipe";
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (chdir(folder.c_str()) == 0) execvp(argv[0], argv.data());
        _exit(127);
    }
    close(output[1]);
    std::string printed;
    char chunk[256];
    ssize_t got = 0;
    while ((got = read(output[0], chunk, sizeof chunk)) > 0) printed.append(chunk, got);
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments[0] << " failed";
    return printed;
}

void MakeFile(const std::string& folder, const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) mkdir((folder + "/" + name.substr(0, slash)).c_str(), 0700);
    const int file = open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0) << name;
    close(file);
}

TEST_F(ShownNameTest, LsItselfQuotesEachFileSo) {
    ShowNamesAs(DecodeUtf8, NameQuoting::ForShell);
    fixture::TempFolder folder;
    for (const ShellCase& test : ShellCases) {
        if (test.unlikeLs != nullptr) continue;
        MakeFile(folder.Path(), test.given);
        EXPECT_EQ(
            Printed(folder.Path(), {"ls", "-d", "--quoting-style=shell-escape", "--", test.given}),
            test.shown + "\n")
            << test.what;
    }
}

TEST_F(ShownNameTest, PastedIntoAShellEachIsTheNameAgain) {
    fixture::TempFolder folder;
    for (const ShellCase& test : ShellCases) {
        EXPECT_EQ(Printed(folder.Path(), {"bash", "-c", "printf %s " + test.shown}), test.given)
            << test.what;
    }
}

#endif

}  // namespace
