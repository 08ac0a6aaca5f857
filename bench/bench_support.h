#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/job.h"

// A window that shows nothing, so that a measurement sees the engine alone.
class SilentDisplay : public JobDisplay {
  public:
    void EnableButton() override {}
    void SetButtonCaption(const char*) override {}
    void SetProgressMinimum(int) override {}
    void SetProgressMaximum(int value) override { maximum_ = value; }
    int ProgressMaximum() override { return maximum_; }
    void StepProgress(int) override {}
    void SetProgressPosition(int) override {}
    void ShowMessage(const char*, const char*) override {}

  private:
    int maximum_ = 0;
};

// Seconds taken by one call of work.
template <typename Work>
double SecondsOf(Work&& work) {
    auto start = std::chrono::steady_clock::now();
    std::forward<Work>(work)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MedianOf(std::vector<double> samples);

// One line under every table: the processors this process may run on, of the machine's, and
// the load averages where the system tells them, as whatever shares the machine moves the
// figures above it.
void PrintMachine();

// One of the ways of doing the same work that a comparison measures side by side; without a
// run, it is listed with the reason it is unavailable.
struct Contender {
    std::string name;
    std::function<void()> run;
    std::string unavailable;
};

// The speed of one contender against another, printed with the target, if there is one.
struct Ratio {
    std::size_t of, against;
    std::string target;
};

struct Comparison {
    std::string title;
    std::vector<Contender> contenders;
    std::vector<Ratio> ratios;
    std::function<void()> prepare = [] {};  // called before every run
    double budgetSeconds = 30;
};

// Runs the contenders in rounds, each round beginning with the next contender, so that none
// always runs after the same other. Prints each one's median time and each ratio as the median
// of the rounds' ratios with their least and greatest: at least 5 rounds (3 where they would
// take beyond the budget), more while the middle half of any ratio's rounds spans over a fifth
// of its median, until the budget is spent (a noisy machine shows in the spread, printed as it
// is). Returns the medians in seconds, 0 for
// a contender that did not run.
std::vector<double> CompareInTurns(const Comparison& comparison);

// Combines a chunk that begins at a block boundary with Key, as XorBlock on each of its blocks
// would, through the engine's widest XOR but without its progress accounting. The pattern of one
// block is reused for every block: one for the whole chunk would not stay in the fastest cache.
inline constexpr std::size_t ChunkSize = 512 * 1024;
void XorChunkWithKey(unsigned char* data, std::size_t count);

// A fresh, empty folder under the benchmark's scratch folder.
std::string ScratchFolder(const std::string& name);

void WriteFile(const std::string& path, std::size_t size, unsigned seed);

// Makes count files of size bytes spread over nested folders; returns their paths.
std::vector<std::string> MakeTree(const std::string& root, int count, std::size_t size);

// Runs a whole job over the file or folder, from its plan, on the given number of threads (0:
// the default), reporting to the JobWindow in place.
void RunJob(const std::string& path, const std::string& password, int threads = 0);

void RemoveTree(const std::string& root);
