#include "platform/path_attributes.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/long_path.h"

namespace platform {

PathAttributes AttributesOf(const char* path) {
    // Windows already refuses wildcards here; Wine is not relied on to do the same.
    if (std::strpbrk(path, "*?") != nullptr) return {};
    DWORD attributes = GetFileAttributesW(win32::LongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    return {.exists = true, .isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

}  // namespace platform
