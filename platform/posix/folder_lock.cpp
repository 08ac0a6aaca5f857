#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// The lock is an open of its own, so that it lasts exactly as long as the hold.
FolderLockResult Lock(int fd, FolderHold hold) {
    if (fd < 0) return {};
    const int operation = hold == FolderHold::Exclusive ? LOCK_EX : LOCK_SH;
    if (flock(fd, operation | LOCK_NB) == 0) return {.lock = fd};
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return {.heldByAnotherJob = held};
}

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

}  // namespace

FolderLockResult LockFolder(const char* folder, FolderHold hold) {
    return Lock(open(folder, FolderFlags), hold);
}

FolderLockResult LockFolder(const HeldTarget& folder, FolderHold hold) {
    if (!folder.IsHeld()) return {};
    return Lock(openat(static_cast<int>(folder.handle), ".", FolderFlags), hold);
}

void UnlockFolder(FolderLock lock) {
    if (lock != NoFolderLock) close(static_cast<int>(lock));
}

}  // namespace platform
