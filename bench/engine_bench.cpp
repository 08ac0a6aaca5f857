// Measures, side by side in one run, what users feel: the rewrite of one large file against
// what the system allows, a whole job over many small files against a minimal loop, and the
// memory of a job as the number of files grows. Prints ratios; never fails.

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_os.h"
#include "bench_support.h"
#include "engine/transform.h"
#include "platform/path_limits.h"

namespace {

constexpr const char* BenchKey = "k3y";
constexpr int Repetitions = 3;

void TransformOne(const std::string& path) {
    std::strncpy(TargetPath, path.c_str(), sizeof TargetPath - 1);
    TransformFile();
}

void BenchLargeFile() {
    Key = BenchKey;
    BlocksPerStep = INT_MAX;
    std::string folder = ScratchFolder("large");
    std::string path = folder + platform::PathSeparator + "large";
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

void BenchMemory() {
    std::string few = ScratchFolder("few");
    std::string many = ScratchFolder("many");
    MakeTree(few, 1000, 64);
    MakeTree(many, 100000, 64);
    long fewKib = PeakKibOfJobOver(FolderPattern(few));
    long manyKib = PeakKibOfJobOver(FolderPattern(many));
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
    if (argc == 3 && std::strcmp(argv[1], PeakOfJobArgument) == 0) {
        RunJob(argv[2], BenchKey);
        return PeakOfJobExitCode();
    }
    BenchLargeFile();
    BenchSmallFiles();
    BenchMemory();
    return 0;
}
