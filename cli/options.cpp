#include "cli/options.h"

#include <string_view>

namespace {

constexpr std::string_view PasswordFileOption = "--password-file";

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    CliOptions& options = parsed.options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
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
        } else if (argument == PasswordFileOption) {
            if (i + 1 == arguments.size()) {
                parsed.optionWithoutValue = argument;
                return parsed;
            }
            options.passwordFile = arguments[++i];
            options.hasPasswordFile = true;
        } else if (argument.starts_with(std::string(PasswordFileOption) + "=")) {
            options.passwordFile = argument.substr(PasswordFileOption.size() + 1);
            options.hasPasswordFile = true;
        } else {
            parsed.unknownOption = argument;
            return parsed;
        }
    }
    return parsed;
}
