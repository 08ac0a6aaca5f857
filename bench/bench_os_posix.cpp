/*
 * Measures through POSIX and Linux calls: plain read, XOR and write loops as yardsticks, a copy by
 * dd, cache eviction, and child processes whose output or peak memory is captured. RunQuietly and
 * OutputOf both go through ExitCodeOf and differ in where the child's output goes. Peak memory
 * comes from /proc in two ways: PeakKibOfProgram traces a child and reads the figure as it exits,
 * while PeakKibOfJobOver starts this program again and parses the number PeakOfJobExitCode prints
 * there.
 */
#include "bench_os.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.h"

extern char** environ;

namespace {

// Owns the strings and the null-terminated pointer array that exec calls expect. The pointers lead
// into strings, so neither may change after construction, and a copy would still point into the
// original.
struct Arguments {
    explicit Arguments(std::vector<std::string> given) : strings(std::move(given)) {
        for (auto& argument : strings) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// Runs the program, its output and errors going to the file, and waits for it; its exit code,
// or -1.
int ExitCodeOf(const std::vector<std::string>& arguments, const char* output) {
    Arguments argv(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened without O_CREAT, so the file must exist already, as /dev/null and the file made by
    // mkstemp do. Errors then share the same descriptor and offset, so neither stream overwrites
    // the other.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    int status = 0;
    const bool ran = posix_spawnp(&child, argv.pointers[0], &actions, nullptr, argv.pointers.data(),
                                  environ) == 0 &&
                     waitpid(child, &status, 0) == child;
    posix_spawn_file_actions_destroy(&actions);
    // A program ended by a signal gives -1, just as one that could not be started.
    return ran && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Given a line such as "VmHWM:   1234 kB", stol skips the blanks after the six-character label and
// stops at the unit: 1234. Without such a line the result is -1.
long VmHwmKibOf(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

void RewriteInChunks(const std::string& path) {
    static std::vector<unsigned char> chunk(ChunkSize);
    int fd = open(path.c_str(), O_RDWR);
    off_t offset = 0;
    // With explicit offsets the file position need not be moved back between reading and writing a
    // chunk. Both end of file (0) and an error (-1) end the loop.
    for (ssize_t got; (got = pread(fd, chunk.data(), chunk.size(), offset)) > 0; offset += got) {
        XorChunkWithKey(chunk.data(), static_cast<std::size_t>(got));
        if (pwrite(fd, chunk.data(), static_cast<std::size_t>(got), offset) != got) break;
    }
    close(fd);
}

const char* const CopyInPlaceName = "dd bs=1M conv=notrunc";

bool CopyInPlace(const std::string& path) {
    // Without conv=notrunc dd would empty the output file, which here is also its input, before
    // reading it.
    return RunQuietly({"dd", "if=" + path, "of=" + path, "bs=1M", "conv=notrunc", "status=none"});
}

void MinimalLoop(std::span<const std::string> paths) {
    unsigned char data[4096];
    for (const auto& path : paths) {
        int fd = open(path.c_str(), O_RDWR);
        ssize_t got = read(fd, data, sizeof data);
        // The read has moved the file position, so the write names offset 0 to land on the same
        // bytes. An empty file is left as it is.
        if (got > 0) {
            XorChunkWithKey(data, static_cast<std::size_t>(got));
            if (pwrite(fd, data, static_cast<std::size_t>(got), 0) != got) break;
        }
        close(fd);
    }
}

bool EvictFromCache(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    // POSIX_FADV_DONTNEED does not drop pages still waiting to be written, so fdatasync comes
    // first. A length of 0 means up to the end of the file.
    bool evicted = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return evicted;
}

bool RunQuietly(const std::vector<std::string>& arguments) {
    return ExitCodeOf(arguments, "/dev/null") == 0;
}

std::string OutputOf(const std::vector<std::string>& arguments) {
    char output[] = "/tmp/vespra-bench-output.XXXXXX";
    int fd = mkstemp(output);
    if (fd < 0) return {};
    // Only the name is needed from here on: the child opens the file itself.
    close(fd);
    std::string text;
    // A nonzero exit code still counts, so what a failing program printed is returned as well.
    if (ExitCodeOf(arguments, output) >= 0) {
        std::ostringstream read;
        read << std::ifstream(output).rdbuf();
        text = read.str();
    }
    unlink(output);
    return text;
}

// Traced, the process stops as it ends, while it still has its memory: its own peak is read
// then. What wait4 gives of a child counts the memory of the process that started it, whose
// pages it shares until it runs its program.
long PeakKibOfProgram(const std::vector<std::string>& arguments) {
    Arguments argv(arguments);
    const pid_t child = fork();
    if (child == 0) {
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        // After this a successful execvp stops the child with SIGTRAP, the stop the parent waits
        // for below. If execvp fails, the child exits with 127 instead, WIFSTOPPED is false and
        // the result is -1.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execvp(argv.pointers[0], argv.pointers.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, child, nullptr, nullptr);
    long peakKib = -1;
    while (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        // An ordinary signal is handed on, so the program reacts as it would untraced. The exit
        // event is a stop of the tracer's own making and is continued with 0.
        int passOn = WSTOPSIG(status);
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peakKib = VmHwmKibOf(child);
            passOn = 0;
        }
        ptrace(PTRACE_CONT, child, nullptr, passOn);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peakKib : -1;
}

long PeakKibOfJobOver(const std::string& path) {
    // /proc/self/exe names the running benchmark whatever its path or the current folder.
    const std::string output = OutputOf({"/proc/self/exe", PeakOfJobArgument, path});
    return output.empty() ? -1 : std::stol(output);
}

int PeakOfJobExitCode() {
    const long peakKib = VmHwmKibOf(getpid());
    // With nothing printed, the parent sees empty output and reports -1.
    if (peakKib < 0) return 1;
    std::printf("%ld\n", peakKib);
    return 0;
}
