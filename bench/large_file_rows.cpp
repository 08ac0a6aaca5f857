#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_os.h"
#include "bench_rows.h"
#include "bench_support.h"
#include "cli_program.h"
#include "engine/passes/file_workers.h"
#include "platform/path_limits.h"

namespace {

// Written out and dropped from the cache, then read back: clean pages, as of a file read
// before the job.
void ReadBackIntoCache(const std::string& path) {
    EvictFromCache(path);
    std::ifstream file(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
    }
}

void EvictAll(const std::vector<std::string>& paths) {
    for (const auto& path : paths) EvictFromCache(path);
}

}  // namespace

// The same file in three states of the page cache: dirty, as the run before left it (a file
// just written); clean, written out and read back; and not in the cache at all. The first two
// differ: rewriting pages still being written out waits for the disk.
void BenchLargeFile(const CliProgram& cli) {
    const std::string folder = ScratchFolder("large");
    const std::string path = folder + platform::PathSeparator + "large";
    WriteFile(path, std::size_t{1} << 30, 1);
    const bool haveCopy = CopyInPlace(path);
    std::vector<Contender> contenders = {
        CliContender("vespra-cli", cli, {path}),
        {"engine job in this process", [&] { RunJob(path, BenchKey); }, ""},
        {CopyInPlaceName, [&] { CopyInPlace(path); }, haveCopy ? "" : "the copy failed here"},
        {"512 KiB pread/XOR/pwrite loop", [&] { RewriteInChunks(path); }, ""}};
    if (!haveCopy) contenders[2].run = {};
    auto ratios = [](const char* target) {
        return std::vector<Ratio>{{0, 2, target}, {1, 2, ""}, {0, 3, ""}, {1, 3, ""}};
    };
    CompareInTurns({"1 GiB file in the cache, dirty: its pages as the run before left them",
                    contenders, ratios("target at least 2.0")});
    if (!EvictFromCache(path)) {
        std::printf("No way to evict the cache here: the large file is measured dirty only.\n\n");
        RemoveTree(folder);
        return;
    }
    CompareInTurns({"1 GiB file in the cache, clean: fdatasync, evicted, read back", contenders,
                    ratios("target at least 2.0"), [&] { ReadBackIntoCache(path); }});
    CompareInTurns({"1 GiB file not in the cache: fdatasync, then POSIX_FADV_DONTNEED", contenders,
                    ratios("target at least 1.0"), [&] { EvictFromCache(path); }, 40});
    RemoveTree(folder);
}

// Every run reads the files from the disk.
void BenchLargeFilesOnDisk(const CliProgram& cli) {
    constexpr int Files = 8;
    const std::string folder = ScratchFolder("disk");
    std::vector<std::string> paths;
    for (int i = 0; i < Files; ++i) {
        paths.push_back(folder + platform::PathSeparator + "f" + std::to_string(i));
        WriteFile(paths.back(), std::size_t{256} << 20, static_cast<unsigned>(i));
        if (i == 0 && !EvictFromCache(paths.back())) {
            std::printf("No way to evict the cache here: files on the disk are not measured.\n\n");
            RemoveTree(folder);
            return;
        }
    }
    CompareInTurns(
        {"8 files of 256 MiB in a folder, not in the cache: fdatasync, then POSIX_FADV_DONTNEED",
         {CliContender("vespra-cli", cli, {folder}),
          CliContender("vespra-cli --threads 1", cli, {folder}, 1),
          {"engine job in this process", [&] { RunJob(folder, BenchKey); }, ""},
          {"engine job, 1 thread", [&] { RunJob(folder, BenchKey, 1); }, ""},
          {"512 KiB loop, 1 thread",
           [&] {
               for (const auto& path : paths) RewriteInChunks(path);
           },
           ""}},
         {{0, 1, "target at least 1.0"},
          {2, 3, "target at least 1.0"},
          {0, 4, "target at least 1.0"},
          {2, 4, ""}},
         [&] { EvictAll(paths); },
         60});
    RemoveTree(folder);
}
