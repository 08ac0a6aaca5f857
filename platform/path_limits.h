#pragma once

#include <cstddef>

namespace platform {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// Room for the longest path the system can open, terminating NUL included. A longer path is
// never built: the walk skips entries that would not fit.
inline constexpr std::size_t PathCapacity = 4096;

// Room for one directory entry's name, terminating NUL included.
inline constexpr std::size_t NameCapacity = 1024;

}  // namespace platform
