#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Printed(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    constexpr const char* Units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    if (bytes < 1024) return Printed("%u B", static_cast<unsigned>(bytes));
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(Units)) {
        value /= 1024;
        ++unit;
    }
    return Printed("%.1f %s", value, Units[unit]);
}

std::string DurationText(std::uint64_t seconds) {
    const auto hours = static_cast<unsigned long long>(seconds / 3600);
    const auto minutes = static_cast<unsigned>(seconds / 60 % 60);
    const auto rest = static_cast<unsigned>(seconds % 60);
    if (hours > 0) return Printed("%llu:%02u:%02u", hours, minutes, rest);
    return Printed("%u:%02u", minutes, rest);
}

std::string ProgressLine(const ProgressFigures& figures, const CliTexts& texts) {
    if (figures.measuring) {
        return std::string(texts.measuring) + ": " + SizeText(figures.bytesTotal);
    }
    const std::uint64_t total = figures.bytesTotal;
    const std::uint64_t done = std::min(figures.bytesDone, total);
    const auto percent = static_cast<unsigned>(total == 0 ? 100 : done * 100 / total);
    std::string line = Printed("%3u%%  ", percent) + SizeText(done) + " / " + SizeText(total);
    // Under a tenth of a second the speed says nothing yet.
    if (figures.secondsTransforming < 0.1 || done == 0)
        return line + "  --/s  --:-- " + texts.timeLeft;
    const double speed = static_cast<double>(done) / figures.secondsTransforming;
    const auto left = static_cast<std::uint64_t>(static_cast<double>(total - done) / speed + 0.5);
    return line + "  " + SizeText(static_cast<std::uint64_t>(speed)) + "/s  " + DurationText(left) +
           " " + texts.timeLeft;
}
