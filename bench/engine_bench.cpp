// Measures, side by side in one run, what users feel: the rewrite of one large file against
// what the system allows, a whole job over many small files against a minimal loop, and the
// memory of a job as the number of files grows. Prints ratios; never fails.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/transform.h"

extern char** environ;

namespace {

constexpr const char* BenchKey = "k3y";
constexpr int Repetitions = 3;

// The loops measured against the engine combine their bytes with the key through the
// engine's own XorBlock, so that all of them spend the same time on the arithmetic.
void XorWithKey(unsigned char* data, std::size_t count) {
    for (std::size_t block = 0; block < count; block += BlockSize) {
        XorBlock(data + block,
                 static_cast<std::uint32_t>(std::min<std::size_t>(BlockSize, count - block)));
    }
}

void TransformOne(const std::string& path) {
    std::strncpy(TargetPath, path.c_str(), sizeof TargetPath - 1);
    TransformFile();
}

// The limit: the same file rewritten in place in chunks of one mebibyte.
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

// Read, seek back and write for every block, each a system call of its own.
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

// What a job over many files cannot beat: open, read, rewrite and close each file once.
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

void BenchLargeFile() {
    Key = BenchKey;
    BlocksPerStep = INT_MAX;
    std::string folder = ScratchFolder("large");
    std::string path = folder + "/large";
    WriteFile(path, std::size_t{1} << 30, 1);
    std::vector<double> engine, chunks, perBlock;
    for (int i = 0; i < Repetitions; ++i) {
        engine.push_back(SecondsOf([&] { TransformOne(path); }));
        chunks.push_back(SecondsOf([&] { RewriteInChunks(path); }));
        perBlock.push_back(SecondsOf([&] { RewritePerBlock(path); }));
    }
    double e = MedianOf(engine), c = MedianOf(chunks), b = MedianOf(perBlock);
    std::printf("1 GiB file in the page cache (median of %d):\n", Repetitions);
    std::printf("  TransformFile %.3f s, 1 MiB pread/pwrite %.3f s, one call per block %.3f s\n", e,
                c, b);
    std::printf("  speed against the 1 MiB limit: %.2f (target at least 0.8)\n", c / e);
    std::printf("  speed against one call per block: %.1f times\n", b / e);
    RemoveTree(folder);
}

void BenchSmallFiles() {
    std::string folder = ScratchFolder("small");
    std::vector<std::string> paths = MakeTree(folder, 20000, 4096);
    std::vector<double> job, minimal;
    for (int i = 0; i < Repetitions; ++i) {
        job.push_back(SecondsOf([&] { RunJob(FolderPattern(folder), BenchKey); }));
        minimal.push_back(SecondsOf([&] { MinimalLoop(paths); }));
    }
    double j = MedianOf(job), m = MedianOf(minimal);
    std::printf("20,000 files of 4 KiB in nested folders (median of %d):\n", Repetitions);
    std::printf("  whole job, both passes %.3f s, minimal open-read-write-close loop %.3f s\n", j,
                m);
    std::printf("  speed against the minimal loop: %.2f (target at least 0.5)\n", m / j);
    RemoveTree(folder);
}

// Peak resident memory of a whole job over the tree, measured in a fresh process of its own.
long PeakKibOfJobOver(const std::string& folder) {
    std::string self = "/proc/self/exe";
    std::string pattern = FolderPattern(folder);
    char* args[] = {self.data(), const_cast<char*>("--peak-of-job"), pattern.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, args, environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

void BenchMemory() {
    std::string few = ScratchFolder("few");
    std::string many = ScratchFolder("many");
    MakeTree(few, 1000, 64);
    MakeTree(many, 100000, 64);
    // RUSAGE_CHILDREN keeps the largest child so far: measure the smaller job first.
    long fewKib = PeakKibOfJobOver(few);
    long manyKib = PeakKibOfJobOver(many);
    std::printf("peak resident memory of a whole job:\n");
    std::printf(
        "  1,000 files %ld KiB, 100,000 files %ld KiB, difference %ld KiB (target under "
        "1024)\n",
        fewKib, manyKib, manyKib - fewKib);
    RemoveTree(few);
    RemoveTree(many);
}

}  // namespace

int main(int argc, char** argv) {
    SilentDisplay display;
    JobWindow = &display;
    if (argc == 3 && std::strcmp(argv[1], "--peak-of-job") == 0) {
        RunJob(argv[2], BenchKey);
        return 0;
    }
    BenchLargeFile();
    BenchSmallFiles();
    BenchMemory();
    return 0;
}
