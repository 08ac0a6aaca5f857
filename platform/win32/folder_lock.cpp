#include "platform/folder_lock.h"

#include <windows.h>

#include "platform/win32/long_path.h"

namespace platform {
namespace {

// Held by share mode: an exclusive hold asks for write access to the folder and lets no one
// else have it, a shared one lets no one else have it without asking for it. Listing a folder
// asks for neither, so both leave it listable.
HANDLE OpenToHold(const char* folder, FolderHold hold) {
    const DWORD access = hold == FolderHold::Exclusive ? FILE_ADD_FILE : FILE_LIST_DIRECTORY;
    return CreateFileW(win32::LongPath(folder).c_str(), access | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

FolderLockResult LockFolder(const char* folder, FolderHold hold) {
    HANDLE held = OpenToHold(folder, hold);
    if (held != INVALID_HANDLE_VALUE) return {.lock = reinterpret_cast<FolderLock>(held)};
    return {.heldByAnotherJob = GetLastError() == ERROR_SHARING_VIOLATION};
}

FolderLockResult LockFolder(const HeldTarget& folder, FolderHold hold) {
    return LockFolder(folder.path.c_str(), hold);
}

void UnlockFolder(FolderLock lock) {
    if (lock != NoFolderLock) CloseHandle(reinterpret_cast<HANDLE>(lock));
}

}  // namespace platform
