#include "platform/path_attributes.h"

#include <sys/stat.h>

#include <cstring>

namespace platform {
namespace {

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// "/" is one of many spellings of the root ("//", "/.", "/..", "/tmp/..", a link to it); the
// folder itself is what is asked about, however it is written.
bool IsRootFolder(const struct stat& folder) {
    struct stat root {};
    return stat("/", &root) == 0 && SameFile(folder, root);
}

}  // namespace

// The root folder names nothing here: a job there would walk every file system mounted on the
// machine, /proc and /dev included, which no user means by one path. A drive root on Windows is
// one disk, and stays a target.
PathAttributes AttributesOf(const char* path) {
    struct stat status {};
    if (std::strpbrk(path, "*?") != nullptr || stat(path, &status) != 0) return {};
    if (S_ISDIR(status.st_mode) && IsRootFolder(status)) return {};
    return {.exists = true, .isDirectory = S_ISDIR(status.st_mode)};
}

}  // namespace platform
