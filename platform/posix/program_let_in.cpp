#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/exclusive_file.h"

namespace platform {
namespace {

// The file as the system's list of locks names it: device and inode.
std::string ListedName(const FileIdentity& identity) {
    char name[64];
    const auto device = static_cast<dev_t>(identity.device);
    std::snprintf(name, sizeof name, "%02x:%02x:%lu", major(device), minor(device),
                  static_cast<unsigned long>(identity.index));
    return name;
}

// A lock or lease another process holds on the file, or waits for, tells its process. A line
// reads "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 0 EOF", a waiter's with "->" after the number;
// an open file description's lock names no process (-1).
std::uint64_t ProcessLocking(const FileIdentity& identity, pid_t self) {
    const std::string file = ListedName(identity);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, state, mode, id;
        long long process = 0;
        fields >> number >> kind;
        if (kind == "->") fields >> kind;
        fields >> state >> mode >> process >> id;
        if (fields && id == file && process > 0 && process != self)
            return static_cast<std::uint64_t>(process);
    }
    return 0;
}

bool IsNumber(const char* name) {
    return *name != '\0' && std::strspn(name, "0123456789") == std::strlen(name);
}

// Whether one of the process's descriptors is the file. The cached attributes are enough for
// which file it is, so a descriptor on a file system that no longer answers cannot hold this up.
bool HasOpen(const char* process, const FileIdentity& identity) {
    const std::string folder = std::string("/proc/") + process + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    if (descriptors == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(descriptors)) {
        struct statx status {};
        if (!IsNumber(entry->d_name) ||
            statx(dirfd(descriptors), entry->d_name, AT_STATX_DONT_SYNC, STATX_INO, &status) != 0)
            continue;
        found = makedev(status.stx_dev_major, status.stx_dev_minor) == identity.device &&
                status.stx_ino == identity.index;
        if (found) break;
    }
    closedir(descriptors);
    return found;
}

// The first other process found with the file open: a program that takes no lock.
std::uint64_t ProcessWithOpen(const FileIdentity& identity, pid_t self) {
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return 0;
    std::uint64_t found = 0;
    while (dirent* entry = readdir(processes)) {
        if (!IsNumber(entry->d_name) || std::strtoll(entry->d_name, nullptr, 10) == self) continue;
        if (HasOpen(entry->d_name, identity)) {
            found = std::strtoull(entry->d_name, nullptr, 10);
            break;
        }
    }
    closedir(processes);
    return found;
}

std::string NameOf(std::uint64_t process) {
    std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

OtherProgram ProgramLetIn(const ExclusiveFile& file) {
    const FileIdentity identity = file.Identity();
    const pid_t self = getpid();
    OtherProgram other;
    other.process = ProcessLocking(identity, self);
    if (other.process == 0) other.process = ProcessWithOpen(identity, self);
    if (other.process != 0) other.name = NameOf(other.process);
    return other;
}

}  // namespace platform
