#pragma once

#include <windows.h>

#include "platform/folder_lock.h"

namespace platform::win32 {

// The hold on a folder already opened, which is what is held, whatever its path leads to now.
FolderLockResult LockOpenedFolder(HANDLE folder, FolderHold hold);

}  // namespace platform::win32
