// Measures, side by side in one run, what users feel: whole jobs, through vespra-cli as a
// process of its own and in this process, on one large file in each state of the page cache,
// on many small files and on large files on the disk, against what the system allows (dd, and
// minimal loops on one thread and on many), and the memory of a job as the number of files
// grows. Prints ratios; never fails. Run with --cli PATH to include vespra-cli.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_os.h"
#include "bench_rows.h"
#include "bench_support.h"
#include "cli_program.h"
#include "engine/passes/file_workers.h"
#include "platform/thread.h"

namespace {

// Where the system opens files slowly (Wine takes 7 s for the smaller job), the rounds over
// five times the files would take minutes.
constexpr double SlowestSmallerJob = 2;

void BenchSmallFileTrees(const CliProgram& cli) {
    const std::string smaller = ScratchFolder("small");
    const double smallerJob = BenchSmallFiles(cli, smaller, MakeTree(smaller, 20000, 4096),
                                              "20,000 files of 4 KiB in nested folders");
    RemoveTree(smaller);
    if (smallerJob > SlowestSmallerJob) {
        std::printf(
            "100,000 files of 1 KiB, and the peak memory over them: not measured, the "
            "job over 20,000 files took over %.0f s here.\n\n",
            SlowestSmallerJob);
        return;
    }
    const std::string few = ScratchFolder("few");
    const std::string many = ScratchFolder("many");
    MakeTree(few, 1000, 1024);
    BenchSmallFiles(cli, many, MakeTree(many, 100000, 1024),
                    "100,000 files of 1 KiB in nested folders");
    BenchMemory(cli, few, many);
    RemoveTree(few);
    RemoveTree(many);
}

// The rows by name, to run some of them alone.
struct Row {
    const char* name;
    void (*bench)(const CliProgram& cli);
};
constexpr Row Rows[] = {{"large", BenchLargeFile},
                        {"small", BenchSmallFileTrees},
                        {"one-file-jobs", BenchOneFileJobs},
                        {"disk", BenchLargeFilesOnDisk}};

}  // namespace

// Arguments: [--cli PATH] [ROW...], every row when none is named.
int main(int argc, char** argv) {
    SilentDisplay display;
    JobWindow = &display;
    Key = BenchKey;
    if (argc == 3 && std::strcmp(argv[1], PeakOfJobArgument) == 0) {
        RunJob(argv[2], BenchKey);
        return PeakOfJobExitCode();
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string cliPath;
    if (arguments.size() >= 2 && arguments[0] == "--cli") {
        cliPath = arguments[1];
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    const CliProgram cli(cliPath, BenchKey);
    std::printf("On %d of %u logical processors; a folder's files on %d threads by default.\n",
                platform::ProcessorsToRunOn(), std::thread::hardware_concurrency(),
                DefaultFileWorkerCount());
    if (!cli.Unavailable().empty()) std::printf("vespra-cli: %s.\n", cli.Unavailable().c_str());
    std::printf(
        "Rounds run every contender once, each round begun by the next one. Times: median "
        "(min-max).\nSpeed of A against B: B's time over A's, the median of the rounds "
        "(min-max; middle half).\n\n");
    for (const Row& row : Rows) {
        if (arguments.empty() ||
            std::find(arguments.begin(), arguments.end(), row.name) != arguments.end()) {
            row.bench(cli);
        }
    }
    return 0;
}
