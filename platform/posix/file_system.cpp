/*
 * Tells file systems apart by the device number stat gives, links followed; empty when stat fails.
 */
#include "platform/file_system.h"

#include <sys/stat.h>

namespace platform {

std::optional<std::uint64_t> FileSystemOf(const char* path) {
    struct stat status {};
    if (stat(path, &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_dev);
}

}  // namespace platform
