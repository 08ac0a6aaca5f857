#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Which file or folder a path leads to, however it is named: device and inode, or a volume's
// serial number and a file index on Windows. One folder under two names (a link, a bind mount)
// has one identity.
struct NodeIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const NodeIdentity&) const = default;
};

struct PathAttributes {
    bool exists = false;
    bool isDirectory = false;
    // The root of a POSIX file system, under which every other mounted file system lies, /proc
    // and /dev included; on Windows a server-less network root. A drive root is one disk, and
    // never is.
    bool isFileSystemRoot = false;
    NodeIdentity identity;
    // Why the path names nothing: the system's error number (errno, or GetLastError()).
    int systemError = 0;
    // It names nothing because it, or a name in it, is longer than the system takes.
    bool nameTooLong = false;
};

// What the path names, following links. '*' and '?' are ordinary characters of a name.
PathAttributes AttributesOf(const char* path);

struct ContainingFolder {
    std::string path;
    NodeIdentity identity;
};

// The folders that hold what the path names, the nearest first, up to the root of its file
// system or drive, each found as the system finds it (through links and mounts), not by the
// path's spelling. Those that cannot be looked at end the list.
std::vector<ContainingFolder> ContainingFolders(const std::string& path);

}  // namespace platform
