#include "cli/terminal_display.h"

#include "cli/console.h"
#include "cli/stop_signals.h"

namespace {

std::atomic<std::uint64_t> MeasuredBytes{0};

}  // namespace

void TerminalJobDisplay::EnableButton() {
    if (stop_signals::ExitStatus() != 0) StopRequested = 1;
}

void TerminalJobDisplay::SetProgressMaximum(int value) {
    maximum = value;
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
}

std::string TerminalJobDisplay::CompletionMessage() const {
    std::lock_guard guard(messageGuard);
    return message;
}

ProgressFigures TerminalJobDisplay::Figures() const {
    ProgressFigures figures;
    figures.bytesTotal = MeasuredBytes.load(std::memory_order_relaxed);
    figures.measuring = !transforming;
    if (figures.measuring) return figures;
    // A step is BlocksPerStep blocks; a file's last short block counts whole, so the count can
    // run ahead of the bytes, never behind.
    figures.bytesDone = static_cast<std::uint64_t>(steps.load(std::memory_order_relaxed)) *
                        static_cast<std::uint64_t>(BlocksPerStep) * BlockSize;
    figures.secondsTransforming =
        std::chrono::duration<double>(Clock::now() - transformStart).count();
    return figures;
}

void TerminalJobDisplay::CountMeasuredFile(const char*, platform::Refusal, std::uint64_t length) {
    MeasuredBytes.fetch_add(length, std::memory_order_relaxed);
}

void ProgressLinePrinter::Draw(const std::string& line) {
    std::string text = "\r" + line;
    if (line.size() < shown) text.append(shown - line.size(), ' ');
    console::WriteError(text);
    shown = line.size();
}

void ProgressLinePrinter::Clear() {
    if (shown == 0) return;
    std::string blank(shown + 2, ' ');
    blank.front() = blank.back() = '\r';
    console::WriteError(blank);
    shown = 0;
}
