#pragma once

#include <cstdint>
#include <string_view>

#include "platform/exclusive_file.h"
#include "platform/folder_lock.h"
#include "platform/path_attributes.h"
#include "platform/path_limits.h"

namespace platform {

struct DirEntry {
    char name[NameCapacity] = {};
    // Never set for a symbolic link, whatever it points to.
    bool isDirectory = false;
    // Neither a folder nor a regular file: a symbolic link met inside a folder, a device, a
    // FIFO or a socket. Such an entry is never opened, since opening a device can have effects.
    bool isSpecial = false;
    // The system gave a name longer than NameCapacity holds; name holds its beginning only,
    // which leads to no entry or to another one.
    bool nameTooLong = false;
};

// The ending a job appends to a folder's path to walk it: the separator and "*.*".
inline constexpr char FolderSuffix[] = {PathSeparator, '*', '.', '*', '\0'};
inline constexpr std::string_view AllEntries(FolderSuffix + 1);

// Whether a pattern is that of a folder: its path, the separator and "*.*".
inline bool IsFolderPattern(std::string_view pattern) {
    return pattern.size() > AllEntries.size() && pattern.ends_with(AllEntries) &&
           pattern[pattern.size() - AllEntries.size() - 1] == PathSeparator;
}

using FindHandle = std::intptr_t;
inline constexpr FindHandle NoFind = -1;

// Why a folder could not be listed, which the user is told so as to know what to do about it:
// no right to read it, a path longer than the system or TargetPath takes, a name of its own
// longer than a name may be, or anything else (gone since it was met, a link where a folder
// was, a failing disk).
enum class Unlisted { NoRight, TooDeep, NameTooLong, OutOfReach };

// A pattern of a folder, the separator and "*.*" yields every entry of that folder, "." and
// ".." included, in the order the system gives. Any other pattern is the path of one entry
// and yields that entry alone, named by the last part of the path. The policy says whether
// the folder, or the entry, may be reached through a symbolic link as the last part of the
// path. Returns NoFind, with nothing in entry, when there is nothing to enumerate, and then
// sets why where it is given.
FindHandle FindFirst(const char* pattern, LinkPolicy links, DirEntry& entry,
                     Unlisted* why = nullptr);

// The same for a folder a job's plan holds, whose pattern is given: it is the folder opened
// that is listed, whatever the pattern's path leads to now.
FindHandle FindFirst(const HeldTarget& folder, const char* pattern, DirEntry& entry,
                     Unlisted* why = nullptr);

// False when there are no more entries.
bool FindNext(FindHandle find, DirEntry& entry);

// The folder an enumeration of a folder pattern lists, as it was opened: what the walk decides
// on (the file system it is on, whether it was met before), rather than on what its path leads
// to when looked up again.
struct ListedFolder {
    NodeIdentity identity;
    // Known only where the folder is on another file system than the one it was met in.
    bool onPseudoFileSystem = false;
};
ListedFolder ListedFolderOf(FindHandle find);

// Holds the folder listed against other jobs until the enumeration is closed; false, holding
// nothing, when another job holds it.
bool HoldListedFolder(FindHandle find, FolderHold hold);

void FindClose(FindHandle find);

// The folder a walk was started on, its separator kept, named as the user named it. Where a
// file is opened by its whole path, a link on the way could lead elsewhere: there a file met
// inside the folder (LinkPolicy::Refuse) is refused unless it is where its path says, below the
// folder wherever the folder itself may be.
void SetChosenFolder(const char* folder);

// The folder this thread is enumerating innermost, kept for another thread that opens one of
// its entries after this one has moved on: on systems that open an entry beside its folder
// (see ExclusiveFile::Open), the entry is then still the one that was listed. Null where there is
// nothing to keep.
using HeldFolder = void*;
HeldFolder HoldInnermostFolder();
// Makes a held folder the one this thread opens entries beside, until the next call; null
// makes it none.
void OpenBeside(HeldFolder folder);
void ReleaseFolder(HeldFolder folder);

}  // namespace platform
