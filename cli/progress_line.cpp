/*
 * Builds the progress line as plain text from one set of figures. ProgressParts formats the pieces
 * in order of importance, ProgressLine joins them until the next would pass the column limit, and
 * Cut shortens the first piece when not even that fits. SizeText and DurationText supply the
 * numbers' wording.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "engine/utf8.h"

namespace {

// Text beyond 63 characters is cut. The values pass through C varargs, so their types must match
// the format exactly.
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
    // The second condition keeps the index inside Units, so from 1024 PiB on the number grows
    // instead of the unit. 1536 bytes leave the loop at once as 1.5 KiB.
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

namespace {

// Percent first, then what else fits.
std::vector<std::string> ProgressParts(const ProgressFigures& figures, const CliTexts& texts) {
    if (figures.measuring)
        return {std::string(texts.measuring) + ": " + SizeText(figures.bytesTotal)};
    const std::uint64_t total = figures.bytesTotal;
    // An estimate of the bytes done may pass the total; the limit holds the percentage at 100 and
    // keeps total - done below from wrapping.
    const std::uint64_t done = std::min(figures.bytesDone, total);
    const auto percent = static_cast<unsigned>(total == 0 ? 100 : done * 100 / total);
    std::vector<std::string> parts = {Printed("%3u%%", percent),
                                      SizeText(done) + " / " + SizeText(total)};
    // Under a tenth of a second the speed says nothing yet.
    if (figures.secondsTransforming < 0.1 || done == 0) {
        parts.push_back("--/s");
        parts.push_back(std::string("--:-- ") + texts.timeLeft);
        return parts;
    }
    const double speed = static_cast<double>(done) / figures.secondsTransforming;
    // Adding 0.5 rounds to the nearest second: 100 of 250 bytes done in 1 s leave 1.5 s, shown as
    // 0:02. The early return above rules out a speed of zero.
    const auto left = static_cast<std::uint64_t>(static_cast<double>(total - done) / speed + 0.5);
    parts.push_back(SizeText(static_cast<std::uint64_t>(speed)) + "/s");
    parts.push_back(DurationText(left) + " " + texts.timeLeft);
    return parts;
}

// The text's beginning that takes at most that many columns.
std::string Cut(const std::string& text, std::size_t columns) {
    std::string cut;
    for (std::size_t at = 0; at < text.size();) {
        // Advances by whole UTF-8 characters, so the cut never falls inside a multi-byte one.
        const std::size_t length = DecodeUtf8(std::string_view(text).substr(at)).length;
        const std::string next = cut + text.substr(at, length);
        if (console::Columns(next) > columns) break;
        cut = next;
        at += length;
    }
    return cut;
}

}  // namespace

std::string ProgressLine(const ProgressFigures& figures, const CliTexts& texts,
                         std::size_t columns) {
    const std::vector<std::string> parts = ProgressParts(figures, texts);
    std::string line;
    for (const std::string& part : parts) {
        const std::string longer = line.empty() ? part : line + "  " + part;
        // Stops at the first part that does not fit, even if a later one would, so the line is an
        // unbroken beginning of the list.
        if (columns != 0 && console::Columns(longer) > columns) break;
        line = longer;
    }
    if (line.empty() && !parts.empty()) line = Cut(parts.front(), columns);
    return line;
}
