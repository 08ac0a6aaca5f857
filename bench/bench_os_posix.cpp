#include "bench_os.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_support.h"

extern char** environ;

void RewriteInChunks(const std::string& path) {
    static std::vector<unsigned char> chunk(1 << 20);
    int fd = open(path.c_str(), O_RDWR);
    off_t offset = 0;
    for (ssize_t got; (got = pread(fd, chunk.data(), chunk.size(), offset)) > 0; offset += got) {
        XorWithKey(chunk.data(), static_cast<std::size_t>(got));
        if (pwrite(fd, chunk.data(), static_cast<std::size_t>(got), offset) != got) break;
    }
    close(fd);
}

void RewritePerBlock(const std::string& path) {
    unsigned char block[1024];
    int fd = open(path.c_str(), O_RDWR);
    for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) {
        lseek(fd, -got, SEEK_CUR);
        XorWithKey(block, static_cast<std::size_t>(got));
        if (write(fd, block, static_cast<std::size_t>(got)) != got) break;
    }
    close(fd);
}

void MinimalLoop(const std::vector<std::string>& paths) {
    unsigned char data[4096];
    for (const auto& path : paths) {
        int fd = open(path.c_str(), O_RDWR);
        ssize_t got = read(fd, data, sizeof data);
        if (got > 0) {
            XorWithKey(data, static_cast<std::size_t>(got));
            if (pwrite(fd, data, static_cast<std::size_t>(got), 0) != got) break;
        }
        close(fd);
    }
}

// RUSAGE_CHILDREN keeps the largest child so far: callers measure the smaller job first.
long PeakKibOfJobOver(const std::string& pattern) {
    std::string self = "/proc/self/exe";
    std::string argument = PeakOfJobArgument;
    std::string target = pattern;
    char* args[] = {self.data(), argument.data(), target.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, args, environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

int PeakOfJobExitCode() {
    return 0;
}
