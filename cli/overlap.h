#pragma once

#include <optional>
#include <string>
#include <vector>

// A file reached twice in one job would be encoded twice, which restores it, and the summary
// would call it done: paths given twice, or one inside another, are refused before any pass.
// The paths are canonical (absolute, links resolved). Gives the later path of the first pair
// found where one is the other or lies inside it.
std::optional<std::size_t> FirstOverlapping(const std::vector<std::string>& canonical);
