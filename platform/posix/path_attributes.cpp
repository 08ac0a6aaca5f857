#include "platform/path_attributes.h"

// What a path names, and what a job's plan holds of it: the target opened once (O_PATH, which
// opens anything without effects, a device or a FIFO too), the folders above it found from it,
// and the kind of file system it is on.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/path_limits.h"
#include "platform/posix/file_system_kind.h"

namespace platform {
namespace {

NodeIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

NodeIdentity RootIdentity() {
    struct stat status {};
    if (stat("/", &status) != 0) return {};
    return IdentityOf(status);
}

// The kernel's own: their "files" are settings and their writes commands. Those with no name
// in <linux/magic.h>: configfs, fusectl, mqueue.
constexpr unsigned long ConfigfsMagic = 0x62656570;
constexpr unsigned long FusectlMagic = 0x65735543;
constexpr unsigned long MqueueMagic = 0x19800202;
constexpr std::array<unsigned long, 18> PseudoFileSystems = {
    PROC_SUPER_MAGIC,   SYSFS_MAGIC,   CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,
    SECURITYFS_MAGIC,   TRACEFS_MAGIC, BPF_FS_MAGIC,       ConfigfsMagic,       EFIVARFS_MAGIC,
    PSTOREFS_MAGIC,     SELINUX_MAGIC, SMACK_MAGIC,        BINFMTFS_MAGIC,      FusectlMagic,
    DEVPTS_SUPER_MAGIC, MqueueMagic,   NSFS_MAGIC,
};

// devtmpfs tells itself as tmpfs; the mount table tells them apart.
bool IsDevtmpfs(dev_t device) {
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        if (numbers != wanted) continue;
        const std::size_t dash = line.find(" - ");
        return dash != std::string::npos && line.compare(dash + 3, 9, "devtmpfs ") == 0;
    }
    return false;
}

}  // namespace

bool posix::OnPseudoFileSystem(int fd, dev_t device) {
    struct statfs system {};
    if (fstatfs(fd, &system) != 0) return false;
    const auto type = static_cast<unsigned long>(system.f_type);
    for (unsigned long pseudo : PseudoFileSystems) {
        if (type == pseudo) return true;
    }
    return type == TMPFS_MAGIC && IsDevtmpfs(device);
}

namespace {

PathAttributes Missing(int error) {
    PathAttributes missing;
    missing.systemError = error;
    missing.nameTooLong = error == ENAMETOOLONG;
    return missing;
}

// A target is looked at whole; a folder above one only for its identity, which is all the plan
// compares of it.
enum class Look { Whole, IdentityOnly };

PathAttributes AttributesOfOpened(int fd, Look look) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return Missing(errno);
    const bool isDirectory = S_ISDIR(status.st_mode);
    PathAttributes attributes;
    attributes.exists = true;
    attributes.isDirectory = isDirectory;
    attributes.identity = IdentityOf(status);
    attributes.isSpecial = !isDirectory && !S_ISREG(status.st_mode);
    if (look == Look::Whole) {
        if (S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0)
            attributes.fileLength = static_cast<std::uint64_t>(status.st_size);
        attributes.isFileSystemRoot = isDirectory && IdentityOf(status) == RootIdentity();
        attributes.onPseudoFileSystem = posix::OnPseudoFileSystem(fd, status.st_dev);
    }
    return attributes;
}

HeldTarget Opened(int fd, Look look = Look::Whole) {
    HeldTarget held;
    held.handle = fd;
    held.attributes = AttributesOfOpened(fd, look);
    if (!held.attributes.exists) held.Release();
    return held;
}

HeldTarget OpenedFolder(int at, const char* path) {
    return Opened(openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC), Look::IdentityOnly);
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The folder a held file is in, found from the file: the path the system has for it, checked
// to lead to that very file from the folder opened. Where it does not (no /proc, the file gone
// or renamed meanwhile), the folder the given path spells.
HeldTarget FolderOfFile(const HeldTarget& file) {
    char reached[PATH_MAX];
    const ssize_t length =
        readlink(ProcPath(static_cast<int>(file.handle)).c_str(), reached, sizeof reached - 1);
    std::string path =
        length > 0 ? std::string(reached, static_cast<std::size_t>(length)) : std::string();
    if (path.empty() || path.front() != PathSeparator) path = file.path;
    const std::size_t cut = path.find_last_of(PathSeparator);
    const std::string folder = cut == std::string::npos ? "."
                               : cut == 0               ? "/"
                                                        : path.substr(0, cut);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    HeldTarget held = OpenedFolder(AT_FDCWD, folder.c_str());
    struct stat status {};
    if (held.IsHeld() &&
        (fstatat(static_cast<int>(held.handle), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
         IdentityOf(status) != file.attributes.identity)) {
        held.Release();
    }
    return held;
}

}  // namespace

void HeldTarget::Release() {
    if (handle != NotHeld) close(static_cast<int>(handle));
    handle = NotHeld;
}

HeldTarget HoldTarget(const char* path) {
    const int fd = open(path, O_PATH | O_CLOEXEC);
    HeldTarget held;
    if (fd < 0) {
        held.attributes = Missing(errno);
    } else {
        held = Opened(fd);
    }
    held.path = path;
    return held;
}

std::string PathToReopen(const HeldTarget& target) {
    const std::string proc = ProcPath(static_cast<int>(target.handle));
    return access(proc.c_str(), F_OK) == 0 ? proc : target.path;
}

// Each step up opens ".." of the folder the step before opened, so that a link or a bind mount
// on the way leads to the folders that truly hold the target.
std::vector<ContainingFolder> ContainingFolders(const HeldTarget& target) {
    std::vector<ContainingFolder> folders;
    if (!target.IsHeld()) return folders;
    const NodeIdentity root = RootIdentity();
    HeldTarget folder = target.attributes.isDirectory
                            ? OpenedFolder(static_cast<int>(target.handle), "..")
                            : FolderOfFile(target);
    while (folder.IsHeld() && folders.size() < PathCapacity / 2) {
        const NodeIdentity identity = folder.attributes.identity;
        const int fd = static_cast<int>(folder.handle);
        folders.push_back({identity, std::move(folder)});
        if (identity == root) break;
        folder = OpenedFolder(fd, "..");
    }
    return folders;
}

}  // namespace platform
