/*
 * Turns the arguments into options and paths in one pass from left to right, stopping at the first
 * one that makes no sense. ParseOptions handles the plain flags itself and leaves matching a name,
 * taking its value and checking it to the helpers. When no error field is set the options are
 * complete; otherwise they hold only what came before the fault. Of a repeated option with a
 * value, the last one counts.
 */
#include "cli/options.h"

#include <string_view>

namespace {

constexpr std::string_view PasswordFileOption = "--password-file";
constexpr std::string_view ThreadsOption = "--threads";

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

// An option with a value, as "--name VALUE" or "--name=VALUE"; none when the argument is not
// that option. At the end of the arguments, the value is missing.
struct ValueOption {
    bool matched = false;
    bool missing = false;
    std::string value;
};

// Moves i onto a value that is an argument of its own, so that the caller's loop does not take it
// for a path; it is taken even if it begins with "-". Without a match i stays, and another option
// can be tried on the same argument.
ValueOption TakeValue(std::string_view name, const std::vector<std::string>& arguments,
                      std::size_t& i) {
    const std::string& argument = arguments[i];
    if (argument == name) {
        if (i + 1 == arguments.size()) return {true, true, {}};
        return {true, false, arguments[++i]};
    }
    // "--threads=8" gives "8" and "--threads=" an empty value, which does not count as missing;
    // "--threads8" does not match and ends as unknown.
    if (argument.size() > name.size() && argument.starts_with(name) &&
        argument[name.size()] == '=') {
        return {true, false, argument.substr(name.size() + 1)};
    }
    return {};
}

// "--recover" lists; "--recover=finish" and "--recover=undo" recover. None for another value.
std::optional<RecoverMode> RecoverModeOf(std::string_view argument) {
    if (argument == "--recover") return RecoverMode::List;
    if (argument == "--recover=finish") return RecoverMode::Finish;
    if (argument == "--recover=undo") return RecoverMode::Undo;
    return std::nullopt;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    CliOptions& options = parsed.options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The test for an empty argument must come before its first character is looked at.
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            options.paths.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--dry-run") {
            options.dryRun = true;
        } else if (argument == "-q" || argument == "--quiet") {
            options.quiet = true;
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "-x" || argument == "--one-file-system") {
            options.oneFileSystem = true;
        } else if (argument == "--recover" || argument.starts_with("--recover=")) {
            const std::optional<RecoverMode> mode = RecoverModeOf(argument);
            if (!mode) {
                // Empty for "--recover=", which is still a fault: the field being set tells it,
                // not its text.
                parsed.badRecoverWay = argument.substr(argument.find('=') + 1);
                return parsed;
            }
            options.recover = *mode;
        } else if (ValueOption password = TakeValue(PasswordFileOption, arguments, i);
                   password.matched) {
            if (password.missing) {
                parsed.optionWithoutValue = argument;
                return parsed;
            }
            options.passwordFile = password.value;
            // Kept apart from the name, which "--password-file=" leaves empty.
            options.hasPasswordFile = true;
        } else if (ValueOption threads = TakeValue(ThreadsOption, arguments, i); threads.matched) {
            if (threads.missing) {
                parsed.optionWithoutValue = argument;
                return parsed;
            }
            options.threads = ThreadsOf(threads.value);
            if (!options.threads) {
                parsed.badThreads = threads.value;
                return parsed;
            }
        } else {
            parsed.unknownOption = argument;
            return parsed;
        }
    }
    return parsed;
}
