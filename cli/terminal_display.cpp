#include "cli/terminal_display.h"

#include "cli/console.h"
#include "cli/stop_signals.h"

namespace {

// Told by the engine's threads; read by the program's own.
std::atomic<std::uint64_t> MeasuredBytes{0};
std::atomic<std::uint64_t> FilesToChange{0};
std::atomic<std::uint64_t> FilesReached{0};
std::atomic<std::uint64_t> FilesDone{0};
std::atomic<std::uint64_t> BytesDone{0};
std::atomic<std::uint64_t> BlocksReached{0};

// Relaxed loads suffice for counts that are only shown, but two counters read in a row may be a
// moment apart.
std::uint64_t Count(const std::atomic<std::uint64_t>& count) {
    return count.load(std::memory_order_relaxed);
}

}  // namespace

void TerminalJobDisplay::EnableButton() {
    if (stop_signals::ExitStatus() != 0) StopRequested = 1;
}

void TerminalJobDisplay::SetProgressMaximum(int value) {
    maximum = value;
    // Must be set before transforming: Figures reads this plain time point without a lock, once it
    // has seen the flag true.
    transformStart = Clock::now();
    transforming = true;
}

int TerminalJobDisplay::ProgressMaximum() {
    return maximum;
}

void TerminalJobDisplay::StepProgress(int delta) {
    steps.fetch_add(delta, std::memory_order_relaxed);
}

void TerminalJobDisplay::ShowMessage(const char* text, const char*) {
    std::lock_guard guard(messageGuard);
    message = text;
    // From here on Figures leaves out the estimate for files in work and gives the reached files'
    // bytes alone.
    ended = true;
}

std::string TerminalJobDisplay::CompletionMessage() const {
    std::lock_guard guard(messageGuard);
    return message;
}

ProgressFigures TerminalJobDisplay::Figures() const {
    ProgressFigures figures;
    figures.bytesTotal = Count(MeasuredBytes);
    figures.measuring = !transforming;
    if (figures.measuring) return figures;
    // The files changed whole count by their bytes; one left alone or given back adds none. The
    // bar's steps also hold the blocks of the files in work, where a file's short last block
    // counts whole: those beyond the reached files' blocks are the part of the files in work
    // done so far. A file given back reached fewer steps than its blocks, so that the part in
    // work is told short until the others make up for it, never long.
    const std::uint64_t stepped =
        static_cast<std::uint64_t>(steps.load(std::memory_order_relaxed)) *
        static_cast<std::uint64_t>(BlocksPerStep);
    const std::uint64_t reachedBlocks = Count(BlocksReached);
    figures.bytesDone = Count(BytesDone);
    if (!ended && stepped > reachedBlocks)
        figures.bytesDone += (stepped - reachedBlocks) * BlockSize;
    figures.secondsTransforming =
        std::chrono::duration<double>(Clock::now() - transformStart).count();
    return figures;
}

void TerminalJobDisplay::CountMeasuredFile(const char*, platform::Refusal why,
                                           std::uint64_t length) {
    if (why != platform::Refusal::None) return;
    MeasuredBytes.fetch_add(length, std::memory_order_relaxed);
    FilesToChange.fetch_add(1, std::memory_order_relaxed);
}

void TerminalJobDisplay::CountTransformedFile(const char*, std::uint64_t length,
                                              bool changedWhole) {
    if (changedWhole) BytesDone.fetch_add(length, std::memory_order_relaxed);
    BlocksReached.fetch_add((length + BlockSize - 1) / BlockSize, std::memory_order_relaxed);
    FilesReached.fetch_add(1, std::memory_order_relaxed);
    if (changedWhole) FilesDone.fetch_add(1, std::memory_order_relaxed);
}

void TerminalJobDisplay::ForgetCounts() {
    for (auto* count :
         {&MeasuredBytes, &FilesToChange, &FilesReached, &FilesDone, &BytesDone, &BlocksReached})
        count->store(0, std::memory_order_relaxed);
}

TerminalJobDisplay::FileCounts TerminalJobDisplay::Files() {
    const std::uint64_t toChange = Count(FilesToChange);
    const std::uint64_t reached = Count(FilesReached);
    // With 10 files to change, 7 reached and 6 done, this gives 10, 6 and 3. More reached than
    // measured gives 0 instead of wrapping.
    return {toChange, Count(FilesDone), toChange > reached ? toChange - reached : 0};
}

void ProgressLinePrinter::Draw(const std::string& line) {
    console::ShowErrorLine(line);
    shown = true;
}

void ProgressLinePrinter::Keep() {
    if (!shown) return;
    console::WriteError("\n");
    shown = false;
}

void ProgressLinePrinter::Clear() {
    if (!shown) return;
    console::ShowErrorLine("");
    shown = false;
}
