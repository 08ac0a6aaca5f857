#include <algorithm>
#include <atomic>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench_os.h"
#include "bench_rows.h"
#include "bench_support.h"
#include "cli_program.h"
#include "platform/path_limits.h"

namespace {

// The minimal loop on several threads, each taking the next few files of the list.
void LoopOnThreads(const std::vector<std::string>& paths, unsigned threads) {
    constexpr std::size_t Batch = 64;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> loops;
    for (unsigned i = 0; i < threads; ++i) {
        loops.emplace_back([&] {
            // fetch_add returns the value before the addition, so no two threads get the same
            // batch and no lock is needed. A thread stops at the first start past the end of the
            // list.
            for (std::size_t first; (first = next.fetch_add(Batch)) < paths.size();) {
                // The last batch may be short: of 20,000 paths it starts at 19,968 and holds 32.
                const std::size_t count = std::min(Batch, paths.size() - first);
                MinimalLoop(std::span(paths).subspan(first, count));
            }
        });
    }
    // The threads use paths and next by reference, so they must end before this returns.
    for (auto& loop : loops) loop.join();
}

std::string Plural(unsigned count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
}

}  // namespace

// Returns the figure of contender 1, the engine job, in seconds: BenchSmallFileTrees skips the
// larger trees when it is over 2.
double BenchSmallFiles(const CliProgram& cli, const std::string& folder,
                       const std::vector<std::string>& paths, const std::string& title) {
    // hardware_concurrency gives 0 where the number is not known.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    Comparison comparison{title +
                              ", in the cache, dirty as the run before left them, against the "
                              "open-read-XOR-write-close loop over a list of them",
                          {},
                          {}};
    auto& contenders = comparison.contenders;
    contenders.push_back(CliContender("vespra-cli", cli, {folder}));
    contenders.push_back({"engine job in this process", [&] { RunJob(folder, BenchKey); }, ""});
    std::vector<unsigned> loopThreads = {1, 8};
    // No loop is listed twice: 16 cores give loops on 1, 8 and 16 threads, 8 cores on 1 and 8.
    if (cores != 1 && cores != 8) loopThreads.push_back(cores);
    for (const unsigned threads : loopThreads) {
        const std::string name = "loop on " + Plural(threads, " thread", " threads") +
                                 (threads == cores ? " (every core)" : "");
        // threads is copied because it ends with this pass, before CompareInTurns runs the lambda.
        contenders.push_back({name, [&paths, threads] { LoopOnThreads(paths, threads); }, ""});
        // The first loop gets index 2, after the two jobs at 0 and 1.
        const std::size_t loop = contenders.size() - 1;
        const char* target = threads == 1 ? "target at least 3.5" : "";
        if (threads == 8) target = "target at least 0.7";
        comparison.ratios.push_back({0, loop, target});
        comparison.ratios.push_back({1, loop, ""});
    }
    return CompareInTurns(comparison)[1];
}

// One small file per job, each job a whole process, as a script that encodes files one by one
// runs it; as many jobs as take about two seconds, between 20 and 200.
void BenchOneFileJobs(const CliProgram& cli) {
    const std::string title =
        "Jobs of one 4 KiB file each in the cache, one after another, each a process of its own";
    if (!cli.Unavailable().empty()) {
        std::printf("%s: unavailable: %s\n\n", title.c_str(), cli.Unavailable().c_str());
        return;
    }
    constexpr int MostJobs = 200, LeastJobs = 20;
    const std::string folder = ScratchFolder("one-file-jobs");
    std::vector<std::string> paths;
    // Written before the number of jobs is known, hence the most that can be needed.
    for (int i = 0; i < MostJobs; ++i) {
        paths.push_back(folder + platform::PathSeparator + "f" + std::to_string(i));
        WriteFile(paths.back(), 4096, static_cast<unsigned>(i));
    }
    const double oneJob = SecondsOf([&] { cli.Run({paths.front()}); });
    // A job of 0.03 s gives 66 jobs, one of 0.004 s gives 500, cut to 200, and one of 0.5 s gives
    // 4, raised to 20. The floor of 1e-6 keeps the division and the conversion to int in range.
    const auto jobs = static_cast<std::size_t>(
        std::clamp(static_cast<int>(2 / std::max(oneJob, 1e-6)), LeastJobs, MostJobs));
    paths.resize(jobs);
    const std::string count = std::to_string(jobs);
    CompareInTurns({title + ", " + count + " jobs of each",
                    {{"vespra-cli",
                      [&] {
                          for (const auto& path : paths) cli.Run({path});
                      },
                      ""},
                     {"dd bs=1M conv=notrunc",
                      [&] {
                          for (const auto& path : paths) CopyInPlace(path);
                      },
                      ""}},
                    {{0, 1, ""}}});
    RemoveTree(folder);
}

void BenchMemory(const CliProgram& cli, const std::string& fewFolder,
                 const std::string& manyFolder) {
    std::printf("Peak resident memory (VmHWM) of a process that runs only the job, in KiB:\n");
    auto print = [](const char* who, long few, long many) {
        std::printf(
            "  %-44s 1,000 files %ld, 100,000 files %ld, difference %ld (target under "
            "1024)\n",
            who, few, many, many - few);
    };
    print("engine job (this benchmark started again)", PeakKibOfJobOver(fewFolder),
          PeakKibOfJobOver(manyFolder));
    if (cli.Unavailable().empty()) {
        print("vespra-cli", PeakKibOfProgram(cli.Arguments({fewFolder})),
              PeakKibOfProgram(cli.Arguments({manyFolder})));
    } else {
        std::printf("  %-44s unavailable: %s\n", "vespra-cli", cli.Unavailable().c_str());
    }
    PrintMachine();
    std::printf("\n");
}
