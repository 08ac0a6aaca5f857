#include "bench_os.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_support.h"

extern char** environ;

namespace {

// Runs the program and waits for it; true if it ended with 0.
bool RanToSuccess(std::vector<std::string> arguments, const char* program) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void RewriteInChunks(const std::string& path) {
    static std::vector<unsigned char> chunk(ChunkSize);
    int fd = open(path.c_str(), O_RDWR);
    off_t offset = 0;
    for (ssize_t got; (got = pread(fd, chunk.data(), chunk.size(), offset)) > 0; offset += got) {
        XorChunkWithKey(chunk.data(), static_cast<std::size_t>(got));
        if (pwrite(fd, chunk.data(), static_cast<std::size_t>(got), offset) != got) break;
    }
    close(fd);
}

bool CopyInPlaceWithDd(const std::string& path) {
    return RanToSuccess({"dd", "if=" + path, "of=" + path, "bs=1M", "conv=notrunc", "status=none"},
                        "dd");
}

void MinimalLoop(const std::vector<std::string>& paths) {
    unsigned char data[4096];
    for (const auto& path : paths) {
        int fd = open(path.c_str(), O_RDWR);
        ssize_t got = read(fd, data, sizeof data);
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
    bool evicted = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return evicted;
}

// The fresh process reports its own peak on its output: what wait4 gives of a child counts the
// memory of the process that started it, whose pages the child shares until it runs its
// program.
long PeakKibOfJobOver(const std::string& pattern) {
    char report[] = "/tmp/vespra-bench-peak.XXXXXX";
    int fd = mkstemp(report);
    if (fd < 0) return -1;
    close(fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, report, O_WRONLY | O_TRUNC, 0);
    std::vector<std::string> arguments = {"/proc/self/exe", PeakOfJobArgument, pattern};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    const bool ran = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    long peakKib = -1;
    if (ran) std::ifstream(report) >> peakKib;
    unlink(report);
    return peakKib;
}

int PeakOfJobExitCode() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::printf("%ld\n", std::stol(line.substr(6)));
            return 0;
        }
    }
    return 1;
}
