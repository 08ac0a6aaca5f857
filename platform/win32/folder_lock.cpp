#include "platform/folder_lock.h"

#include <windows.h>

#include "platform/win32/folder_hold.h"
#include "platform/win32/long_path.h"

namespace platform {
namespace {

// Held by share mode: an exclusive hold asks for write access to the folder and lets no one
// else have it, a shared one lets no one else have it without asking for it. Listing a folder
// asks for neither, so both leave it listable.
DWORD AccessOf(FolderHold hold) {
    return (hold == FolderHold::Exclusive ? FILE_ADD_FILE : FILE_LIST_DIRECTORY) | SYNCHRONIZE;
}

constexpr DWORD HoldShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

FolderLockResult Held(HANDLE held) {
    if (held != INVALID_HANDLE_VALUE) return {.lock = reinterpret_cast<FolderLock>(held)};
    return {.heldByAnotherJob = GetLastError() == ERROR_SHARING_VIOLATION};
}

}  // namespace

FolderLockResult LockFolder(const char* folder, FolderHold hold) {
    return Held(CreateFileW(win32::LongPath(folder).c_str(), AccessOf(hold), HoldShare, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

FolderLockResult win32::LockOpenedFolder(HANDLE folder, FolderHold hold) {
    return Held(ReOpenFile(folder, AccessOf(hold), HoldShare, FILE_FLAG_BACKUP_SEMANTICS));
}

// Where nothing was opened (a network's root), nothing is held.
FolderLockResult LockFolder(const HeldTarget& folder, FolderHold hold) {
    if (!folder.IsHeld()) return {};
    return win32::LockOpenedFolder(reinterpret_cast<HANDLE>(folder.handle), hold);
}

void UnlockFolder(FolderLock lock) {
    if (lock != NoFolderLock) CloseHandle(reinterpret_cast<HANDLE>(lock));
}

}  // namespace platform
