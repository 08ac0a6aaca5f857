#pragma once

namespace platform::posix {

// Opens path relative to the innermost folder still being enumerated when path names an entry
// directly inside it: the lookup is then one step, and no folder above the entry can be
// swapped for a link in the meantime. Any other path is opened whole. Flags as for open().
int OpenBesideEnumeration(const char* path, int flags);

// Where such an open looks the path up: the innermost folder and the entry's name, or the
// working folder (AT_FDCWD) and the whole path.
struct Beside {
    int folder;
    const char* name;
};
Beside WhereBesideEnumeration(const char* path);

}  // namespace platform::posix
