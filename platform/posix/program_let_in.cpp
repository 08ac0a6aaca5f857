#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/exclusive_file.h"
#include "platform/posix/proc_locks.h"

namespace platform {
namespace {

// A lock or lease another process holds on the file, or waits for, tells its process.
std::uint64_t ProcessLocking(const FileIdentity& identity, pid_t self) {
    const std::string file = posix::ListedName(identity);
    for (const posix::ListedLock& lock : posix::ListedLocks()) {
        if (lock.file == file && lock.process > 0 && lock.process != self)
            return static_cast<std::uint64_t>(lock.process);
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
