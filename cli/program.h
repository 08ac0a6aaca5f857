#pragma once

#include <string>
#include <vector>

// The whole command-line program: checks every path, takes the password, runs one job over all
// the paths, tells the summary, and returns the exit status.
int RunCommandLine(const std::vector<std::string>& arguments);

namespace exit_status {
inline constexpr int AllDone = 0;
inline constexpr int LeftUndone = 1;
inline constexpr int UsageError = 2;
}  // namespace exit_status
