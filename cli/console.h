#pragma once

// What the command line needs of the system's console. Texts are UTF-8 on every system.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The program's arguments, its own name left out.
std::vector<std::string> Arguments(int argc, char* argv[]);

// Done first. A standard stream the program was started without keeps its number taken (by
// the null device), so that no file the job opens gets it: a message meant for stderr would be
// written into that file. It still counts as closed. A reader that went away (a closed pipe)
// is an output error to tell, not a signal to end by: the job may have changed files by then.
void TakeStandardStreams();

void WriteOut(std::string_view text);
void WriteError(std::string_view text);
// Closes stdout. The system's reason why something written there or to stderr, or stdout's
// close, failed; empty when all went through.
std::string FinishOutput();
bool ErrorIsTerminal();
// The width of the terminal stderr shows on, followed as it is resized; 80 when unknown.
std::size_t ErrorTerminalColumns();
// Shows the line on stderr's terminal over the line the cursor is on, from its start to its
// end, whatever a wider terminal showed there before; the cursor after the text.
void ShowErrorLine(std::string_view line);
// The columns a terminal takes to show the UTF-8 text.
std::size_t Columns(std::string_view text);

// Takes the user's locale for the character set, the width of characters and the system's
// messages; numbers stay as the program writes them.
void UseUserLocale();

// Whether the user reads Russian, by the locale of the messages and LANGUAGE, as gettext tells.
bool UserLocaleIsRussian();
// Whether the terminal's character set has the Russian letters. Texts are written in that set.
bool CanShowRussian();

// Cancelled: the input ended (Ctrl+D) before anything was typed.
enum class LineStatus { Read, NoTerminal, Interrupted, Cancelled };
struct HiddenLine {
    LineStatus status = LineStatus::NoTerminal;
    std::string text;
};

// Shows the prompt on the user's terminal, even when the standard streams are redirected, and
// reads one line there without showing what is typed. Where a program can be stopped and
// resumed (Ctrl+Z, then fg), on resume what was typed is dropped, with the notice, and the
// prompt shown again.
HiddenLine ReadHiddenLine(std::string_view prompt, std::string_view droppedNotice);

// The absolute path of an existing file or folder with every link resolved, so that two paths
// to the same place compare equal; empty when it cannot be had.
std::string CanonicalPath(const std::string& path);

// The file opened to read its bytes as they are; null when it cannot be opened.
std::FILE* OpenToRead(const std::string& path);

// Standard input, its bytes as they are; null when the program was started without one.
std::FILE* BinaryStandardInput();

#ifdef _WIN32
// The system's text for an error code, in UTF-8.
std::string SystemMessage(unsigned long error);
#endif

}  // namespace console
