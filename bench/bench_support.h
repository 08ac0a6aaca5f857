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

// One of the ways of doing the same work that a comparison measures side by side. The speed of
// the first contender against this one is printed with the target, if there is one.
struct Contender {
    std::string name;
    std::function<void()> run;
    std::string target;
};

// Runs the contenders in turns, round after round, calling prepare before every run, and
// prints each one's median time and the speed of the first against each other, as the median
// and the spread of the ratios within a round. Runs at least 3 rounds and at most 15, fewer
// once the rounds have taken 20 seconds; a noisy machine shows in the spread. Returns the
// medians in seconds.
std::vector<double> CompareInTurns(
    const std::string& title, const std::vector<Contender>& contenders,
    const std::function<void()>& prepare = [] {});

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

// Runs a whole job on the target, reporting to the JobWindow in place.
void RunJob(const std::string& target, const std::string& key);

// The folder pattern of a folder path.
std::string FolderPattern(const std::string& folder);

void RemoveTree(const std::string& root);
