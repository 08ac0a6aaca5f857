#pragma once

namespace platform::posix {

// Opens path relative to the innermost folder still being enumerated when path names an entry
// directly inside it: the lookup is then one step, and no folder above the entry can be
// swapped for a link in the meantime. Any other path is opened whole. Flags as for open().
int OpenBesideEnumeration(const char* path, int flags);

}  // namespace platform::posix
