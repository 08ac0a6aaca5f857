#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// Which file system (device, or volume on Windows) holds the folder the path names, the last
// part of the path followed when it is a link; none when it cannot be looked up.
std::optional<std::uint64_t> FileSystemOf(const char* path);

}  // namespace platform
