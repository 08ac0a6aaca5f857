#pragma once

#include <climits>
#include <cstddef>

namespace platform {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// Room for the longest path the system can open, terminating NUL included. A longer path is
// never built: the walk skips entries that would not fit. Paths are UTF-8 on both systems.
// Windows takes up to 32,767 UTF-16 units through the \\?\ form; a unit is at most three
// bytes of UTF-8 (a pair of surrogates, two units, is four bytes).
#ifdef _WIN32
inline constexpr std::size_t PathCapacity = 32767 * 3 + 1;
#else
inline constexpr std::size_t PathCapacity = 4096;
#endif

// Room for one directory entry's name, terminating NUL included: on Windows the 255 UTF-16
// units a name may have, at three bytes of UTF-8 each; elsewhere the system's limit in bytes.
// The walk holds one entry per folder level on its stack, so this sets the stack a deep tree
// takes.
#ifdef _WIN32
inline constexpr std::size_t NameCapacity = 255 * 3 + 1;
#else
inline constexpr std::size_t NameCapacity = NAME_MAX + 1;
#endif

}  // namespace platform
