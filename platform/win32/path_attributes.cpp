#include "platform/path_attributes.h"

#include <windows.h>

#include <cstring>
#include <string_view>

#include "platform/win32/long_path.h"

namespace platform {

namespace {

bool IsSeparator(char character) {
    return character == '\\' || character == '/';
}

// "\\" (which loses a backslash to become "\") and "\\server" name no folder: a server's
// shares are not one, and a walk there would ask the network for "\\*.*" or every share.
// Refused as the root is, with or without a trailing separator.
bool IsServerWithoutShare(std::string_view path) {
    if (path.empty() || !IsSeparator(path[0])) return false;
    if (path.size() == 1) return true;
    if (!IsSeparator(path[1])) return false;
    const std::size_t share = path.find_first_of("\\/", 2);
    return share == std::string_view::npos || share + 1 == path.size();
}

}  // namespace

PathAttributes AttributesOf(const char* path) {
    // Windows already refuses wildcards here; Wine is not relied on to do the same.
    if (std::strpbrk(path, "*?") != nullptr) return {};
    if (IsServerWithoutShare(path))
        return {.exists = true, .isDirectory = true, .isFileSystemRoot = true};
    DWORD attributes = GetFileAttributesW(win32::LongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    return {.exists = true, .isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

}  // namespace platform
