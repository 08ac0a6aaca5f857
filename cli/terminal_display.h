#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "cli/progress_line.h"
#include "engine/job.h"
#include "platform/exclusive_file.h"

// The engine's JobDisplay on a terminal. The job's thread and the file threads only count; the
// program's own thread draws the progress line from the counts at its own pace, and tells the
// completion text once the job has ended.
class TerminalJobDisplay final : public JobDisplay {
  public:
    // A stop that arrived before the job began must not be lost when the job clears the flag.
    void EnableButton() override;
    void SetButtonCaption(const char*) override {}
    void SetProgressMinimum(int) override {}
    void SetProgressMaximum(int value) override;
    int ProgressMaximum() override;
    void StepProgress(int delta) override;
    void SetProgressPosition(int) override {}
    void ShowMessage(const char* text, const char* title) override;

    // Once the job has ended, the bytes of the files it reached, exactly: where a stop left it.
    ProgressFigures Figures() const;
    std::string CompletionMessage() const;

    // Set as the measuring pass's listener: adds up the size of every file it will change, in
    // 64 bits, since the job's own total wraps at 4 GiB.
    static void CountMeasuredFile(const char* path, platform::Refusal why, std::uint64_t length);
    // Set as the transform pass's listener: counts the files reached and done, and the bytes of
    // those done.
    static void CountTransformedFile(const char* path, std::uint64_t length, bool changedWhole);

    struct FileCounts {
        std::uint64_t toChange = 0;
        std::uint64_t done = 0;
        std::uint64_t notBegun = 0;
    };
    static FileCounts Files();
    // As before any job.
    static void ForgetCounts();

  private:
    using Clock = std::chrono::steady_clock;

    std::atomic<int> maximum{0};
    std::atomic<std::int64_t> steps{0};
    std::atomic<bool> transforming{false};
    std::atomic<bool> ended{false};
    Clock::time_point transformStart;
    mutable std::mutex messageGuard;
    std::string message;
};

// Redraws one line in place on stderr, each time over the whole line, so that no text a wider
// terminal showed before stays beside it.
class ProgressLinePrinter {
  public:
    void Draw(const std::string& line);
    // Leaves the line empty, the cursor at its start.
    void Clear();
    // Leaves the line as last drawn, the cursor on the next line.
    void Keep();

  private:
    bool shown = false;
};
