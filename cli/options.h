#pragma once

#include <optional>
#include <string>
#include <vector>

// --recover alone lists the files left partly done; with a value it recovers them.
enum class RecoverMode { None, List, Finish, Undo };

struct CliOptions {
    std::vector<std::string> paths;
    std::string passwordFile;
    bool hasPasswordFile = false;
    bool dryRun = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool oneFileSystem = false;
    RecoverMode recover = RecoverMode::None;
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
    std::optional<std::string> badRecoverWay;
};

// As getopt_long takes them, as the system's own programs do: before, between and after the
// paths, short ones bundled ("-xq"), long ones by any unique beginning ("--thr=2"), their value
// after "=" or as the next argument; "--" ends them, so that a path may begin with "-".
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);
