#include "cli/console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace console {
namespace {

// The first error writing stdout met.
int OutputError = 0;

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

// Reads up to the line's end; false when a stop cut the wait short.
bool ReadLine(int terminal, std::string& line) {
    char byte = 0;
    for (;;) {
        const ssize_t got = read(terminal, &byte, 1);
        if (got < 0 && errno == EINTR) return false;
        if (got <= 0 || byte == '\n') return true;
        if (byte != '\r') line.push_back(byte);
    }
}

}  // namespace

std::vector<std::string> Arguments(int argc, char* argv[]) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void WriteOut(std::string_view text) {
    const int error = WriteAll(STDOUT_FILENO, text);
    if (OutputError == 0) OutputError = error;
}

std::string FinishOutput() {
    // A stdout the program was started without has nothing to tell.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && OutputError == 0) OutputError = errno;
    return OutputError == 0 ? std::string() : std::strerror(OutputError);
}

void WriteError(std::string_view text) {
    WriteAll(STDERR_FILENO, text);
}

bool ErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool UserLocaleIsRussian() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::strncmp(value, "ru", 2) == 0;
    }
    return false;
}

HiddenLine ReadHiddenLine(std::string_view prompt) {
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
    // Hidden before the prompt shows, so that nothing typed once it shows is echoed.
    tcsetattr(terminal, TCSAFLUSH, &hidden);
    WriteAll(terminal, prompt);
    HiddenLine line{LineStatus::Read, {}};
    if (!ReadLine(terminal, line.text)) {
        line = {LineStatus::Interrupted, {}};
        WriteAll(terminal, "\n");
    }
    tcsetattr(terminal, TCSAFLUSH, &shown);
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

std::FILE* OpenToRead(const std::string& path) {
    return std::fopen(path.c_str(), "rbe");
}

}  // namespace console
