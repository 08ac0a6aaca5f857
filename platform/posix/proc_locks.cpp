#include "platform/posix/proc_locks.h"

#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform::posix {

std::vector<ListedLock> ListedLocks() {
    std::vector<ListedLock> listed;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        ListedLock lock;
        std::string state, mode;
        fields >> lock.number >> lock.kind;
        lock.waiting = lock.kind == "->";
        if (lock.waiting) fields >> lock.kind;
        fields >> state >> mode >> lock.process >> lock.file;
        if (fields) listed.push_back(std::move(lock));
    }
    return listed;
}

std::string ListedName(const FileIdentity& identity) {
    char name[64];
    const auto device = static_cast<dev_t>(identity.device);
    std::snprintf(name, sizeof name, "%02x:%02x:%lu", major(device), minor(device),
                  static_cast<unsigned long>(identity.index));
    return name;
}

}  // namespace platform::posix
