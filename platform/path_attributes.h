#pragma once

#include <cstdint>
#include <optional>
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
    // Neither a folder nor a regular file: a device, a FIFO or a socket.
    bool isSpecial = false;
    // A file system the kernel makes up (proc, sysfs, devtmpfs, cgroup and the like), whose
    // "files" are settings and whose writes are commands: no job belongs there.
    bool onPseudoFileSystem = false;
    // For a regular file with a write permission bit, where the look tells it: its length.
    std::optional<std::uint64_t> fileLength;
};

using HeldHandle = std::intptr_t;
inline constexpr HeldHandle NotHeld = -1;

// What a path named when a job's plan opened it, kept open until the job ends. Every later step
// starts from what was opened and never looks the path up again: a path swapped for a link
// meanwhile (while the password is typed) leads the job nowhere new. A link as the path's last
// name is followed, once, as it is opened. Moved, never copied.
class HeldTarget {
  public:
    HeldTarget() = default;
    HeldTarget(HeldTarget&& other) noexcept;
    HeldTarget& operator=(HeldTarget&& other) noexcept;
    HeldTarget(const HeldTarget&) = delete;
    HeldTarget& operator=(const HeldTarget&) = delete;
    ~HeldTarget() { Release(); }
    void Release();
    bool IsHeld() const { return handle != NotHeld; }

    HeldHandle handle = NotHeld;
    // What was opened, as the system describes it.
    PathAttributes attributes;
    // The path as it was given, for the back ends that can name what they opened only so.
    std::string path;
};

// What the path names, following links, held. '*' and '?' are ordinary characters of a name, and
// "/" is one of many spellings of the root ("//", "/.", "/..", a link to it): the folder itself
// is what is compared, however it is written.
HeldTarget HoldTarget(const char* path);

// The path by which a held file target is opened for its transform: one that leads to what
// was held, never to what its name leads to now, where the system has such a path; otherwise
// the path given, and the open is then checked against the held identity.
std::string PathToReopen(const HeldTarget& target);

// A folder that holds a target, held open while the plan decides on it.
struct ContainingFolder {
    NodeIdentity identity;
    HeldTarget folder;
};

// The folders that hold what was opened, the nearest first, up to the root of its file system
// or drive, each found from the one below it as the system finds it (through links and mounts),
// not by the path's spelling. Those that cannot be looked at end the list.
std::vector<ContainingFolder> ContainingFolders(const HeldTarget& target);

}  // namespace platform
