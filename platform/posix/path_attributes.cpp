#include "platform/path_attributes.h"

#include <sys/stat.h>

#include <cstring>

namespace platform {

PathAttributes AttributesOf(const char* path) {
    struct stat status {};
    if (std::strpbrk(path, "*?") != nullptr || stat(path, &status) != 0) return {};
    return {.exists = true, .isDirectory = S_ISDIR(status.st_mode)};
}

}  // namespace platform
