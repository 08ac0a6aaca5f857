/*
 * Holds a folder by a flock on its open descriptor, which is itself the lock handed back.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FolderLockResult LockFolder(const char* folder, FolderHold hold) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    const int operation = hold == FolderHold::Exclusive ? LOCK_EX : LOCK_SH;
    if (flock(fd, operation | LOCK_NB) == 0) return {.lock = fd};
    // Read before close, which may overwrite errno; any other failure leaves heldByAnotherJob
    // false.
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return {.heldByAnotherJob = held};
}

void UnlockFolder(FolderLock lock) {
    if (lock != NoFolderLock) close(static_cast<int>(lock));
}

}  // namespace platform
