#include "bench_os.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_support.h"

extern char** environ;

namespace {

// Runs the program and waits for it; true if it ended with 0. What that process used, and no
// other, goes to usage when given.
bool RanToSuccess(std::vector<std::string> arguments, const char* program, rusage* usage) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    rusage ignored{};
    if (wait4(child, &status, 0, usage ? usage : &ignored) != child) return false;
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
                        "dd", nullptr);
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

long PeakKibOfJobOver(const std::string& pattern) {
    rusage usage{};
    if (!RanToSuccess({"/proc/self/exe", PeakOfJobArgument, pattern}, "/proc/self/exe", &usage))
        return -1;
    return usage.ru_maxrss;
}

int PeakOfJobExitCode() {
    return 0;
}
