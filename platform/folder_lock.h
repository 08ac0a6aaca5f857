#pragma once

#include <cstdint>

#include "platform/path_attributes.h"

namespace platform {

// Two jobs in one folder at once would each transform the files the other already did, which
// restores them. A job holds every folder it walks for itself, and the folders above its targets
// shared with other jobs; a job meets a folder another job holds as it meets a file in use. Held
// only against other jobs of this program, until released or the process ends.
enum class FolderHold { Exclusive, Shared };

using FolderLock = std::intptr_t;
inline constexpr FolderLock NoFolderLock = -1;

struct FolderLockResult {
    FolderLock lock = NoFolderLock;
    // Another job holds the folder in a way that excludes this hold.
    bool heldByAnotherJob = false;
};

// Without waiting. Where the folder cannot be opened to be held, nothing is held and nothing is
// said: a folder that cannot be opened cannot be walked either.
FolderLockResult LockFolder(const char* folder, FolderHold hold);
// The same on a folder already opened, which is what is held, whatever its path leads to now.
FolderLockResult LockFolder(const HeldTarget& folder, FolderHold hold);
void UnlockFolder(FolderLock lock);

}  // namespace platform
