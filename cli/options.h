#pragma once

#include <optional>
#include <string>
#include <vector>

struct CliOptions {
    std::vector<std::string> paths;
    std::string passwordFile;
    bool hasPasswordFile = false;
    bool dryRun = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool oneFileSystem = false;
    // None: as many as the engine chooses.
    std::optional<int> threads;
};

inline constexpr int MostThreads = 64;

struct ParsedOptions {
    CliOptions options;
    // Empty when the command line made sense; otherwise the option at fault.
    std::string unknownOption;
    std::string optionWithoutValue;
    // A value out of range, as given.
    std::optional<std::string> badThreads;
};

// Options may come before, between and after the paths; "--" ends them, so that a path may
// begin with "-".
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);
