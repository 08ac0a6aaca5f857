#include "platform/path_attributes.h"

#include <sys/stat.h>

#include <cstring>

namespace platform {
namespace {

// "/" is one of many spellings of the root ("//", "/.", "/..", "/tmp/..", a link to it); the
// folder itself is what is compared, however it is written.
bool IsFileSystemRoot(const struct stat& folder) {
    struct stat root {};
    return stat("/", &root) == 0 && folder.st_dev == root.st_dev && folder.st_ino == root.st_ino;
}

}  // namespace

PathAttributes AttributesOf(const char* path) {
    struct stat status {};
    if (std::strpbrk(path, "*?") != nullptr || stat(path, &status) != 0) return {};
    const bool isDirectory = S_ISDIR(status.st_mode);
    return {.exists = true,
            .isDirectory = isDirectory,
            .isFileSystemRoot = isDirectory && IsFileSystemRoot(status)};
}

}  // namespace platform
