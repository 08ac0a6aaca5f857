#pragma once

#include <string>
#include <vector>

// The whole command-line program: checks every path, takes the password, runs one job over all
// the paths, tells the summary, and returns the exit status.
int RunCommandLine(const std::vector<std::string>& arguments);

namespace exit_status {
inline constexpr int AllDone = 0;
inline constexpr int LeftUndone = 1;
// Nothing was changed: a usage error, a password refused or not given, a path refused.
inline constexpr int UsageError = 2;
// Files may have been changed, and what was done could not be told: the output failed.
inline constexpr int OutputLost = 3;
}  // namespace exit_status
