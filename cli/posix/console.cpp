#include "cli/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "cli/posix/charset.h"
#include "cli/stop_signals.h"
#include "engine/utf8.h"

namespace console {
namespace {

constexpr std::size_t DefaultColumns = 80;

// The first error writing stdout or stderr met.
int OutputError = 0;

// The standard streams the program was started without, by number.
bool StartedClosed[3] = {};

// The error that stopped the write, or 0.
int WriteAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

volatile sig_atomic_t Resumed = 0;

void NoteResumed(int) {
    Resumed = 1;
}

enum class LineEnd { Enter, EndOfInput, Stopped, Resumed };

// A stop or a resume that lands between the look at the flags and the wait would leave the
// prompt waiting for a line no one types: the signals stay blocked but inside the wait itself.
class SignalsHeldOffButInWaits {
  public:
    SignalsHeldOffButInWaits() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGCONT}) sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &inWaits_);
    }
    ~SignalsHeldOffButInWaits() { pthread_sigmask(SIG_SETMASK, &inWaits_, nullptr); }
    SignalsHeldOffButInWaits(const SignalsHeldOffButInWaits&) = delete;
    SignalsHeldOffButInWaits& operator=(const SignalsHeldOffButInWaits&) = delete;

    // False when a signal cut the wait short.
    bool WaitForInput(int terminal) const {
        pollfd input{terminal, POLLIN, 0};
        return ppoll(&input, 1, nullptr, &inWaits_) >= 0 || errno != EINTR;
    }

  private:
    sigset_t inWaits_;
};

// Reads up to the line's end. A stop, or the program's resume after a stop, cuts the wait
// short.
LineEnd ReadLine(int terminal, std::string& line) {
    const SignalsHeldOffButInWaits signals;
    char byte = 0;
    for (;;) {
        if (Resumed != 0) return LineEnd::Resumed;
        if (stop_signals::ExitStatus() != 0) return LineEnd::Stopped;
        if (!signals.WaitForInput(terminal)) continue;
        const ssize_t got = read(terminal, &byte, 1);
        if (got <= 0) return LineEnd::EndOfInput;
        if (byte == '\n') return LineEnd::Enter;
        if (byte != '\r') line.push_back(byte);
    }
}

// While the program was stopped, the shell may have turned echo back on: on resume the
// terminal is hidden again, what was typed before is dropped, and the user is told so.
LineEnd ReadLineHidden(int terminal, const termios& hidden, std::string_view prompt,
                       std::string_view droppedNotice, std::string& line) {
    for (;;) {
        const LineEnd end = ReadLine(terminal, line);
        if (end != LineEnd::Resumed) return end;
        Resumed = 0;
        line.clear();
        tcsetattr(terminal, TCSAFLUSH, &hidden);
        WriteAll(terminal, "\n");
        WriteAll(terminal, ForTerminal(droppedNotice));
        WriteAll(terminal, "\n");
        WriteAll(terminal, ForTerminal(prompt));
    }
}

}  // namespace

std::vector<std::string> Arguments(int argc, char* argv[]) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void TakeStandardStreams() {
    signal(SIGPIPE, SIG_IGN);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        StartedClosed[stream] = true;
        // The lowest number free is the stream's own: those below it are taken by now.
        open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

namespace {

void WriteStream(int stream, std::string_view text) {
    const int error = StartedClosed[stream] ? EBADF : WriteAll(stream, ForTerminal(text));
    if (OutputError == 0) OutputError = error;
}

}  // namespace

void WriteOut(std::string_view text) {
    WriteStream(STDOUT_FILENO, text);
}

std::string FinishOutput() {
    if (close(STDOUT_FILENO) != 0 && OutputError == 0) OutputError = errno;
    return OutputError == 0 ? std::string() : std::strerror(OutputError);
}

void WriteError(std::string_view text) {
    WriteStream(STDERR_FILENO, text);
}

// Erased to the line's end by the terminal itself, which alone knows what it still shows there
// after a resize.
void ShowErrorLine(std::string_view line) {
    WriteError("\r" + std::string(line) + "\033[K");
}

bool ErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

// Asked at every redraw, a few times a second, rather than on SIGWINCH: the signal goes to
// whichever of the job's threads the system picks, which may run late when the job is slowed,
// and frames would be drawn for the old width meanwhile.
std::size_t ErrorTerminalColumns() {
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col
                                                                           : DefaultColumns;
}

std::size_t Columns(std::string_view text) {
    std::size_t columns = 0;
    while (!text.empty()) {
        const Utf8Character decoded = DecodeUtf8(text);
        const int width = decoded.character ? wcwidth(static_cast<wchar_t>(*decoded.character)) : 1;
        // What the locale cannot tell is taken as one column.
        columns += width < 0 ? 1 : static_cast<std::size_t>(width);
        text.remove_prefix(decoded.length);
    }
    return columns;
}

HiddenLine ReadHiddenLine(std::string_view prompt, std::string_view droppedNotice) {
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return {};
    termios shown{};
    if (tcgetattr(terminal, &shown) != 0) {
        close(terminal);
        return {};
    }
    termios hidden = shown;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden.c_lflag |= ECHONL;
    struct sigaction resume {};
    resume.sa_handler = NoteResumed;
    sigemptyset(&resume.sa_mask);
    struct sigaction before {};
    Resumed = 0;
    sigaction(SIGCONT, &resume, &before);
    // Hidden before the prompt shows, so that nothing typed once it shows is echoed.
    tcsetattr(terminal, TCSAFLUSH, &hidden);
    WriteAll(terminal, ForTerminal(prompt));
    HiddenLine line{LineStatus::Read, {}};
    const LineEnd end = ReadLineHidden(terminal, hidden, prompt, droppedNotice, line.text);
    if (end == LineEnd::Stopped) line = {LineStatus::Interrupted, {}};
    if (end == LineEnd::EndOfInput && line.text.empty()) line.status = LineStatus::Cancelled;
    // The Enter that ends a line is echoed; the end of input or a stop is not.
    if (end != LineEnd::Enter) WriteAll(terminal, "\n");
    tcsetattr(terminal, TCSAFLUSH, &shown);
    sigaction(SIGCONT, &before, nullptr);
    line.text = FromTerminal(line.text);
    close(terminal);
    return line;
}

std::string CanonicalPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string canonical = resolved;
    std::free(resolved);
    return canonical;
}

std::FILE* BinaryStandardInput() {
    return StartedClosed[STDIN_FILENO] ? nullptr : stdin;
}

std::FILE* OpenToRead(const std::string& path) {
    return std::fopen(path.c_str(), "rbe");
}

}  // namespace console
