#include "cli/options.h"

#include <getopt.h>

#include <string_view>

namespace {

std::optional<int> ThreadsOf(std::string_view value) {
    int threads = 0;
    // Two digits at most keep the sum far from overflow: "08" gives 8, but "064" is refused
    // although its number is in range.
    if (value.empty() || value.size() > 2) return std::nullopt;
    for (const char digit : value) {
        if (digit < '0' || digit > '9') return std::nullopt;
        threads = threads * 10 + (digit - '0');
    }
    if (threads < 1 || threads > MostThreads) return std::nullopt;
    return threads;
}

// Without a value "--recover" lists; "--recover=finish" and "--recover=undo" recover. None for
// another value.
std::optional<RecoverMode> RecoverModeOf(const char* value) {
    if (value == nullptr) return RecoverMode::List;
    if (std::string_view(value) == "finish") return RecoverMode::Finish;
    if (std::string_view(value) == "undo") return RecoverMode::Undo;
    return std::nullopt;
}

// The long options' own codes lie above every character, so that a fault getopt tells by the
// option's code names a short option only when it was one.
enum Code : int {
    DryRun = 0x100,
    OneFileSystem,
    PasswordFile,
    Threads,
    Quiet,
    Recover,
    Help,
    Version,
};

constexpr option LongOptions[] = {
    {"password-file", required_argument, nullptr, PasswordFile},
    {"dry-run", no_argument, nullptr, DryRun},
    {"one-file-system", no_argument, nullptr, OneFileSystem},
    {"threads", required_argument, nullptr, Threads},
    {"quiet", no_argument, nullptr, Quiet},
    {"recover", optional_argument, nullptr, Recover},
    {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' has a missing value told apart from an unknown option.
constexpr const char* ShortOptions = ":xqh";

// The option getopt found at fault: a short one by its letter, a long one as it was written
// (abbreviated, or with a value it takes none for), which getopt has just stepped over.
std::string OptionAtFault(char* const* argv) {
    if (optopt > 0 && optopt < DryRun) return std::string("-") + static_cast<char>(optopt);
    return argv[optind - 1];
}

// False when the option ends the parse: a value it cannot take.
bool TakeOption(int code, ParsedOptions& parsed) {
    CliOptions& options = parsed.options;
    switch (code) {
        case DryRun:
            options.dryRun = true;
            break;
        case 'x':
        case OneFileSystem:
            options.oneFileSystem = true;
            break;
        case 'q':
        case Quiet:
            options.quiet = true;
            break;
        case 'h':
        case Help:
            options.help = true;
            break;
        case Version:
            options.version = true;
            break;
        case PasswordFile:
            options.passwordFile = optarg;
            options.hasPasswordFile = true;
            break;
        case Threads:
            options.threads = ThreadsOf(optarg);
            if (!options.threads) parsed.badThreads = optarg;
            return options.threads.has_value();
        case Recover:
            if (const std::optional<RecoverMode> mode = RecoverModeOf(optarg)) {
                options.recover = *mode;
                return true;
            }
            parsed.badRecoverWay = optarg;
            return false;
    }
    return true;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    // getopt orders the pointers, paths after options, and reads the strings in place.
    std::vector<std::string> strings = arguments;
    strings.insert(strings.begin(), "vespra-cli");
    std::vector<char*> argv;
    for (std::string& argument : strings) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(strings.size());

    ParsedOptions parsed;
    // Zero starts getopt afresh, every program run and every test.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int code = getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr);
        if (code == -1) break;
        if (code == '?' || code == ':') {
            const std::string option = OptionAtFault(argv.data());
            // The leading ':' tells a missing value apart; MinGW's getopt tells so also of a
            // value given after "=" to an option that takes none, which glibc's calls unknown.
            const bool noValue = code == ':' && option.find('=') == std::string::npos;
            (noValue ? parsed.optionWithoutValue : parsed.unknownOption) = option;
            return parsed;
        }
        if (!TakeOption(code, parsed)) return parsed;
    }
    parsed.options.paths.assign(argv.begin() + optind, argv.begin() + argc);
    return parsed;
}
