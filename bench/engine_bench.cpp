// Measures, side by side in one run, what users feel: the rewrite of one large file against
// what the system allows, a whole job over many small files and over large files on the disk
// against minimal loops, and the memory of a job as the number of files grows. Prints ratios;
// never fails.

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_os.h"
#include "bench_support.h"
#include "engine/file_workers.h"
#include "engine/transform.h"
#include "platform/path_limits.h"

namespace {

constexpr const char* BenchKey = "k3y";

void TransformOne(const std::string& path) {
    std::strncpy(TargetPath, path.c_str(), sizeof TargetPath - 1);
    TransformFile();
}

// Brings the whole file into the cache as clean pages, as a file read before the job is.
void ReadIntoCache(const std::string& path) {
    EvictFromCache(path);
    std::ifstream file(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
    }
}

// The same file, rewritten in place, in three states of the cache: its pages dirty, as the
// run before left them (a file just written); clean, read back after being written out; and
// not in the cache at all. The first two differ: rewriting pages still being written out
// waits for the disk.
void BenchLargeFile() {
    std::string folder = ScratchFolder("large");
    std::string path = folder + platform::PathSeparator + "large";
    WriteFile(path, std::size_t{1} << 30, 1);
    BlocksPerStep = INT_MAX;
    const bool haveDd = CopyInPlaceWithDd(path);
    if (!haveDd) std::printf("No dd here: the large file is measured against the loop alone.\n");
    auto contendersTargeting = [&](const char* ddTarget) {
        std::vector<Contender> contenders = {{"TransformFile", [&] { TransformOne(path); }, ""}};
        if (haveDd) {
            contenders.push_back({"dd bs=1M conv=notrunc (copy, no XOR)",
                                  [&] { CopyInPlaceWithDd(path); }, ddTarget});
        }
        contenders.push_back({"512 KiB pread/XOR/pwrite loop", [&] { RewriteInChunks(path); }, ""});
        return contenders;
    };
    CompareInTurns("1 GiB file in the cache, its pages dirty as the run before left them",
                   contendersTargeting("target at least 1.6"));
    if (EvictFromCache(path)) {
        CompareInTurns("1 GiB file in the cache, clean: read back after being written out",
                       contendersTargeting("target at least 1.6"), [&] { ReadIntoCache(path); });
        CompareInTurns("1 GiB file not in the cache", contendersTargeting("target at least 0.95"),
                       [&] { EvictFromCache(path); });
    } else {
        std::printf("No way to evict the cache here: the large file is measured cached only.\n");
    }
    RemoveTree(folder);
}

// Returns the median time of the job. The files are in the cache, their pages dirty from the
// run before, as a tree just written or just encoded.
double BenchSmallFiles(int count, std::size_t size, const char* title) {
    std::string folder = ScratchFolder("small");
    std::vector<std::string> paths = MakeTree(folder, count, size);
    std::vector<double> medians = CompareInTurns(
        title, {{"whole job, both passes", [&] { RunJob(FolderPattern(folder), BenchKey); }, ""},
                {"minimal open-read-XOR-write-close loop", [&] { MinimalLoop(paths); },
                 "target at least 2.4"}});
    RemoveTree(folder);
    return medians.front();
}

// Five times the files, each a quarter of the size: where the system opens files slowly (Wine
// takes 7 s for the smaller job), its rounds would take minutes.
void BenchManySmallFiles(double smallerJobSeconds) {
    constexpr double SlowestSmallerJob = 2;
    const char* title = "100,000 files of 1 KiB in nested folders";
    if (smallerJobSeconds > SlowestSmallerJob) {
        std::printf("%s: not measured, the job over 20,000 files took over %.0f s here.\n", title,
                    SlowestSmallerJob);
        return;
    }
    BenchSmallFiles(100000, 1024, title);
}

// Every run reads the files from the disk. Further ways to run the job go into the list.
void BenchLargeFilesOnDisk() {
    constexpr int Files = 8;
    std::string folder = ScratchFolder("disk");
    std::vector<std::string> paths;
    for (int i = 0; i < Files; ++i) {
        paths.push_back(folder + platform::PathSeparator + "f" + std::to_string(i));
        WriteFile(paths.back(), std::size_t{256} << 20, static_cast<unsigned>(i));
        if (i == 0 && !EvictFromCache(paths.back())) {
            std::printf("No way to evict the cache here: files on the disk are not measured.\n");
            RemoveTree(folder);
            return;
        }
    }
    auto evictAll = [&] {
        for (const auto& path : paths) EvictFromCache(path);
    };
    auto jobOn = [&](int workers) {
        return [&folder, workers] {
            FileWorkerCount = workers;
            RunJob(FolderPattern(folder), BenchKey);
            FileWorkerCount = DefaultFileWorkerCount();
        };
    };
    CompareInTurns("8 files of 256 MiB in a folder, not in the cache",
                   {{"whole job, file workers as in use", jobOn(DefaultFileWorkerCount()), ""},
                    {"whole job, one thread", jobOn(1), "target at least 0.95"},
                    {"512 KiB loop over the files, one thread",
                     [&] {
                         for (const auto& path : paths) RewriteInChunks(path);
                     },
                     ""}},
                   evictAll);
    RemoveTree(folder);
}

void BenchMemory() {
    std::string few = ScratchFolder("few");
    std::string many = ScratchFolder("many");
    MakeTree(few, 1000, 64);
    MakeTree(many, 100000, 64);
    long fewKib = PeakKibOfJobOver(FolderPattern(few));
    long manyKib = PeakKibOfJobOver(FolderPattern(many));
    std::printf("peak resident memory of a process that runs only the job:\n");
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
    Key = BenchKey;
    if (argc == 3 && std::strcmp(argv[1], PeakOfJobArgument) == 0) {
        RunJob(argv[2], BenchKey);
        return PeakOfJobExitCode();
    }
    std::printf("On %u logical processors; a folder's files on %d threads.\n",
                std::thread::hardware_concurrency(), DefaultFileWorkerCount());
    BenchLargeFile();
    BenchManySmallFiles(BenchSmallFiles(20000, 4096, "20,000 files of 4 KiB in nested folders"));
    BenchLargeFilesOnDisk();
    BenchMemory();
    return 0;
}
