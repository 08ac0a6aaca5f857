#pragma once

#include <chrono>
#include <cstddef>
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

// The loops measured against the engine combine their bytes with the key through the
// engine's own XorBlock, so that all of them spend the same time on the arithmetic.
void XorWithKey(unsigned char* data, std::size_t count);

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
