#pragma once

#include <string>
#include <vector>

// Fifteen read-only files, which a job leaves alone and its completion message names, with
// names of 122 and 242 characters that have no place to break and are alike but for their
// numbers at the end ("-01.bin" to "-15.bin"), which are returned.
std::vector<std::string> MakeHeldFilesWithLongNames(const std::string& folder);
