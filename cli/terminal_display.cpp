/*
 * Gathers a job's counts and turns them into progress figures, final file counts and a line
 * redrawn on the terminal. The listener functions add to counters shared by the whole program,
 * while the display object holds the bar's steps, the phase and the completion text; Figures
 * combines the two. The counters outlive a display, so ForgetCounts has to run before each job.
 */
#include "cli/terminal_display.h"

#include <algorithm>

#include "cli/console.h"
#include "cli/stop_signals.h"

namespace {

// Told by the engine's threads; read by the program's own.
std::atomic<std::uint64_t> MeasuredBytes{0};
std::atomic<std::uint64_t> FilesToChange{0};
std::atomic<std::uint64_t> FilesReached{0};
std::atomic<std::uint64_t> FilesDone{0};
std::atomic<std::uint64_t> BytesReached{0};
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
    // The files reached count by their bytes. The bar's steps also hold the blocks of the files
    // in work, where a file's short last block counts whole: those beyond the reached files'
    // blocks are the part of the files in work done so far.
    const std::uint64_t stepped =
        static_cast<std::uint64_t>(steps.load(std::memory_order_relaxed)) *
        static_cast<std::uint64_t>(BlocksPerStep);
    const std::uint64_t reachedBlocks = Count(BlocksReached);
    figures.bytesDone = Count(BytesReached);
    // The comparison keeps the unsigned subtraction from wrapping when the steps lag behind. With
    // 12 blocks stepped and 10 reached, two blocks' bytes are added.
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
    BytesReached.fetch_add(length, std::memory_order_relaxed);
    // Rounds up to match the bar's steps: a file one byte longer than a block counts as two, an
    // empty file as none.
    BlocksReached.fetch_add((length + BlockSize - 1) / BlockSize, std::memory_order_relaxed);
    FilesReached.fetch_add(1, std::memory_order_relaxed);
    // A file reached but not changed whole is therefore neither done nor, in Files, not begun.
    if (changedWhole) FilesDone.fetch_add(1, std::memory_order_relaxed);
}

void TerminalJobDisplay::ForgetCounts() {
    // The counters are cleared one by one, not as a unit, so no job may be counting meanwhile.
    for (auto* count :
         {&MeasuredBytes, &FilesToChange, &FilesReached, &FilesDone, &BytesReached, &BlocksReached})
        count->store(0, std::memory_order_relaxed);
}

TerminalJobDisplay::FileCounts TerminalJobDisplay::Files() {
    const std::uint64_t toChange = Count(FilesToChange);
    const std::uint64_t reached = Count(FilesReached);
    // With 10 files to change, 7 reached and 6 done, this gives 10, 6 and 3. More reached than
    // measured gives 0 instead of wrapping.
    return {toChange, Count(FilesDone), toChange > reached ? toChange - reached : 0};
}

void ProgressLinePrinter::Draw(const std::string& line, std::size_t columns) {
    std::string text = "\r" + line;
    const std::size_t width = console::Columns(line);
    // What a wider terminal showed before is blanked only as far as this one reaches.
    const std::size_t blank = std::min(shown, columns > 0 ? columns - 1 : shown);
    // Spaces cover the tail of a longer earlier line: after 40 columns, a 30-column line gets 10
    // spaces on an 80-column terminal, but 5 on one of 36.
    if (width < blank) text.append(blank - width, ' ');
    console::WriteError(text);
    shown = width;
}

void ProgressLinePrinter::Keep() {
    if (shown == 0) return;
    console::WriteError("\n");
    // With nothing counted as shown, a later Clear does nothing and the kept line survives.
    shown = 0;
}

void ProgressLinePrinter::Clear() {
    if (shown == 0) return;
    // The terminal may have narrowed since the last Draw; blanking the old width could wrap onto a
    // second row.
    shown = std::min(shown, console::ErrorTerminalColumns() - 1);
    std::string blank(shown + 2, ' ');
    // The first return moves to the line's start before the spaces, the last brings the cursor
    // back there.
    blank.front() = blank.back() = '\r';
    console::WriteError(blank);
    shown = 0;
}
