#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "engine/job_plan.h"
#include "engine/passes/encode_job.h"
#include "engine/passes/pass_actions.h"
#include "engine/passes/xor_pattern.h"
#include "platform/thread.h"

namespace fs = std::filesystem;

// Sorts its own copy, so the caller's samples stay in round order, which RoundRatios relies on. An
// even count gives the upper of the two middle values: 3 for 1, 2, 3, 4. There must be at least
// one sample.
double MedianOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void PrintMachine() {
    std::printf("  on %d of %u processors", platform::ProcessorsToRunOn(),
                std::thread::hardware_concurrency());
    std::string one, five, fifteen;
    if (std::ifstream("/proc/loadavg") >> one >> five >> fifteen)
        std::printf("; load average %s %s %s (1, 5, 15 minutes)", one.c_str(), five.c_str(),
                    fifteen.c_str());
    std::printf("\n");
}

namespace {

struct Spread {
    double median, low, high, middleLow, middleHigh;
};

Spread SpreadOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    // The middle half leaves out a quarter of the samples at each end: of 8 samples, indexes 2 to
    // 5. With 3 samples quarter is 0 and the middle half is the whole range.
    const std::size_t quarter = samples.size() / 4;
    return {MedianOf(samples), samples.front(), samples.back(), samples[quarter],
            samples[samples.size() - 1 - quarter]};
}

// For a median of 2.0 the middle half may be at most 0.4 wide.
bool Settled(const Spread& spread) {
    constexpr double Widest = 0.2;
    return spread.middleHigh - spread.middleLow <= Widest * spread.median;
}

std::vector<double> RoundRatios(const std::vector<std::vector<double>>& seconds,
                                const Ratio& ratio) {
    std::vector<double> speeds;
    const auto& of = seconds[ratio.of];
    const auto& against = seconds[ratio.against];
    // Times of the same round are divided, so a slowdown that hits a whole round largely cancels
    // out. The time of the other contender is on top: 2 s against 1 s gives 2, and above 1 means
    // that "of" is the faster.
    for (std::size_t round = 0; round < of.size() && round < against.size(); ++round)
        speeds.push_back(against[round] / of[round]);
    return speeds;
}

bool Runs(const Comparison& comparison, const Ratio& ratio) {
    return comparison.contenders[ratio.of].run && comparison.contenders[ratio.against].run;
}

bool AllSettled(const Comparison& comparison, const std::vector<std::vector<double>>& seconds) {
    // A ratio with an unavailable contender has no samples to take a spread of, so Runs is asked
    // first. Without ratios everything counts as settled, and the rounds end at LeastRounds.
    for (const Ratio& ratio : comparison.ratios)
        if (Runs(comparison, ratio) && !Settled(SpreadOf(RoundRatios(seconds, ratio))))
            return false;
    return true;
}

void PrintTimes(const std::vector<Contender>& contenders,
                const std::vector<std::vector<double>>& seconds) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        std::printf("  %-36s", contenders[i].name.c_str());
        // Must come before SpreadOf: the list of a contender without a run is empty.
        if (!contenders[i].run) {
            std::printf(" unavailable: %s\n", contenders[i].unavailable.c_str());
            continue;
        }
        const Spread spread = SpreadOf(seconds[i]);
        std::printf(" %.3f s (%.3f-%.3f)\n", spread.median, spread.low, spread.high);
    }
}

// Two decimals, and two significant digits below a tenth.
std::string Figure(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, ratio < 0.1 ? "%.2g" : "%.2f", ratio);
    return text;
}

void PrintRatios(const Comparison& comparison, const std::vector<std::vector<double>>& seconds) {
    for (const Ratio& ratio : comparison.ratios) {
        std::printf("  speed, %s against %s: ", comparison.contenders[ratio.of].name.c_str(),
                    comparison.contenders[ratio.against].name.c_str());
        if (!Runs(comparison, ratio)) {
            std::printf("unavailable\n");
            continue;
        }
        const Spread spread = SpreadOf(RoundRatios(seconds, ratio));
        std::printf("%s (%s-%s; middle half %s-%s%s)%s%s\n", Figure(spread.median).c_str(),
                    Figure(spread.low).c_str(), Figure(spread.high).c_str(),
                    Figure(spread.middleLow).c_str(), Figure(spread.middleHigh).c_str(),
                    Settled(spread) ? "" : ", wider than a fifth", ratio.target.empty() ? "" : ", ",
                    ratio.target.c_str());
    }
}

}  // namespace

std::vector<double> CompareInTurns(const Comparison& comparison) {
    // Where even the least rounds would take far beyond the budget, as under Wine, three do.
    constexpr int FewestRounds = 3, LeastRounds = 5, MostRounds = 41;
    const auto& contenders = comparison.contenders;
    const auto start = std::chrono::steady_clock::now();
    auto spent = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<std::vector<double>> seconds(contenders.size());
    int rounds = 0;
    auto goOn = [&] {
        if (rounds < FewestRounds) return true;
        if (spent() >= comparison.budgetSeconds) return false;
        return rounds < LeastRounds || (rounds < MostRounds && !AllSettled(comparison, seconds));
    };
    while (goOn()) {
        for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
            const std::size_t i = (turn + static_cast<std::size_t>(rounds)) % contenders.size();
            if (!contenders[i].run) continue;
            comparison.prepare();
            seconds[i].push_back(SecondsOf(contenders[i].run));
        }
        ++rounds;
    }
    std::printf("%s; %d rounds:\n", comparison.title.c_str(), rounds);
    PrintTimes(contenders, seconds);
    PrintRatios(comparison, seconds);
    PrintMachine();
    std::printf("\n");
    std::fflush(stdout);
    std::vector<double> medians;
    for (const auto& samples : seconds) medians.push_back(samples.empty() ? 0 : MedianOf(samples));
    return medians;
}

void XorChunkWithKey(unsigned char* data, std::size_t count) {
    static unsigned char pattern[BlockSize];
    static std::optional<std::string> patternKey;
    // XOR with zeros leaves the other operand, so a zeroed block run through XorBlock becomes the
    // pattern itself. It is rebuilt only when Key has changed; the empty optional differs from
    // every string, so the first call builds it even for an empty Key.
    if (patternKey != Key) {
        std::fill(std::begin(pattern), std::end(pattern), 0);
        XorBlock(pattern, BlockSize);
        patternKey = Key;
    }
    // The pattern starts afresh at each block, and the last block may be shorter: two and a half
    // blocks take it twice whole and once by half.
    for (std::size_t block = 0; block < count; block += BlockSize)
        XorWithPattern(data + block, pattern, std::min<std::size_t>(BlockSize, count - block));
}

// Other benchmarks may run on the same machine at the same time, this one's included: each
// process works in folders of its own.
std::string ScratchFolder(const std::string& name) {
    // Drawn once per process, so all its folders share the number. Asking again for the same name
    // empties the earlier folder.
    static const std::string process = std::to_string(std::random_device()());
    fs::path folder = fs::temp_directory_path() / ("vespra-bench-" + process + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

void WriteFile(const std::string& path, std::size_t size, unsigned seed) {
    // At most 1 MiB is generated and then repeated: a 3 MiB file holds the same megabyte three
    // times. The same seed and size give the same bytes, and a size of 0 gives an empty file.
    std::vector<char> chunk(std::min<std::size_t>(size, 1 << 20));
    std::mt19937 random(seed);
    for (auto& byte : chunk) byte = static_cast<char>(random());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // A failed write ends the loop early, and the check after it turns that into an exception.
    for (std::size_t done = 0; file && done < size;) {
        std::size_t count = std::min(chunk.size(), size - done);
        file.write(chunk.data(), static_cast<std::streamsize>(count));
        done += count;
    }
    if (!file) throw std::runtime_error("cannot write " + path);
}

// Names made with a prefix and a number; concatenating them with operator+ trips a false
// -Wrestrict warning of g++ 12 at -O3.
std::string Numbered(char prefix, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%d", prefix, number);
    return name;
}

std::vector<std::string> MakeTree(const std::string& root, int count, std::size_t size) {
    constexpr int FilesPerFolder = 100;
    constexpr int FoldersPerParent = 10;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        // File 1234 belongs to folder 12 and so becomes d1/e2/f1234.
        int folder = i / FilesPerFolder;
        fs::path parent = fs::path(root) / Numbered('d', folder / FoldersPerParent) /
                          Numbered('e', folder % FoldersPerParent);
        // Files are numbered in sequence, so a folder is needed first by the file whose number is
        // a multiple of 100.
        if (i % FilesPerFolder == 0) fs::create_directories(parent);
        paths.push_back((parent / Numbered('f', i)).string());
        WriteFile(paths.back(), size, static_cast<unsigned>(i));
    }
    return paths;
}

// As a front end starts a job: from its plan, here on the given number of threads (0: the
// default).
void RunJob(const std::string& path, const std::string& password, int threads) {
    PlannedTargets planned = PlanJob({path}, password);
    if (planned.Refused()) return;
    // The job only points to the plan, so planned has to outlive RunJobOver.
    PlannedRun job{.plan = &planned.plan, .words = nullptr, .measureOnly = false, .settings = {}};
    if (threads > 0) job.settings.fileWorkers = threads;
    RunJobOver(job);
}

void RemoveTree(const std::string& root) {
    fs::remove_all(root);
}
