#pragma once

#include <cstdint>
#include <string>

#include "cli/cli_texts.h"

struct ProgressFigures {
    bool measuring = true;
    std::uint64_t bytesDone = 0;
    // While measuring: the bytes measured so far.
    std::uint64_t bytesTotal = 0;
    double secondsTransforming = 0;
};

// One line: while measuring, the size met so far; then percent, bytes done and total, speed
// and time left, as many of them as fit in that many columns (0: no limit).
std::string ProgressLine(const ProgressFigures& figures, const CliTexts& texts,
                         std::size_t columns = 0);

// 1023 B, 1.0 KiB, 2.5 GiB.
std::string SizeText(std::uint64_t bytes);
// 0:07, 12:34, 1:02:03.
std::string DurationText(std::uint64_t seconds);
