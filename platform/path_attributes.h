#pragma once

namespace platform {

struct PathAttributes {
    bool exists = false;
    bool isDirectory = false;
    // The root of a POSIX file system, under which every other mounted file system lies, /proc
    // and /dev included. A drive root on Windows is one disk, and never is; a network server
    // without a share ("\\", "\\server") is, all its shares lying under it.
    bool isFileSystemRoot = false;
};

// What the path names, following links. A path holding a wildcard ('*' or '?') names nothing.
PathAttributes AttributesOf(const char* path);

}  // namespace platform
