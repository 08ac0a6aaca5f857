#include "platform/enumeration.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/final_path.h"
#include "platform/win32/folder_hold.h"
#include "platform/win32/long_path.h"

namespace platform {
namespace {

using win32::LongPath;

bool IsLink(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The folder of a folder pattern, its separator kept, so that a drive's root is its root and
// not the drive's current folder.
std::wstring FolderOf(std::string_view pattern) {
    return LongPath(std::string(pattern.substr(0, pattern.size() - AllEntries.size())).c_str());
}

// "*" rather than "*.*", which Windows is not relied on to read as every name, dotless ones
// included, after the \\?\ prefix.
std::wstring EveryEntryOf(std::wstring folder) {
    if (folder.empty()) return folder;
    return folder += folder.ends_with(L'\\') ? L"*" : L"\\*";
}

void Describe(DWORD attributes, DirEntry& entry) {
    entry.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(attributes);
    entry.isSpecial =
        !entry.isDirectory && (IsLink(attributes) || (attributes & FILE_ATTRIBUTE_DEVICE) != 0);
}

// A name too long for NameCapacity, or not valid UTF-16, would lead back to no file or to
// another one, so its entry is one that is never opened.
void CopyEntry(const WIN32_FIND_DATAW& found, DirEntry& entry) {
    if (win32::ToUtf8(found.cFileName, entry.name, sizeof entry.name)) {
        Describe(found.dwFileAttributes, entry);
    } else {
        entry.isDirectory = false;
        entry.isSpecial = true;
    }
}

// At most 255 UTF-16 units, as Windows allows; a longer one, which Wine may give for a Linux
// name, has no UTF-8 form that fits NameCapacity anyway.
void CopyEntry(const FILE_FULL_DIR_INFO& found, DirEntry& entry) {
    constexpr std::size_t LongestName = 255;
    const std::size_t length = found.FileNameLength / sizeof(wchar_t);
    wchar_t name[LongestName + 1];
    if (length <= LongestName) {
        std::copy_n(found.FileName, length, name);
        name[length] = L'\0';
    }
    if (length <= LongestName && win32::ToUtf8(name, entry.name, sizeof entry.name)) {
        Describe(found.FileAttributes, entry);
    } else {
        entry.isDirectory = false;
        entry.isSpecial = true;
    }
}

// FindFirstFileW describes a link itself; what it leads to takes an open of the target, for
// its attributes only.
DWORD FollowedAttributes(const std::wstring& path) {
    HANDLE target = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
    BY_HANDLE_FILE_INFORMATION info{};
    bool onDisk =
        GetFileType(target) == FILE_TYPE_DISK && GetFileInformationByHandle(target, &info);
    CloseHandle(target);
    return onDisk ? info.dwFileAttributes : FILE_ATTRIBUTE_DEVICE;
}

bool FollowLink(const std::wstring& path, DirEntry& entry) {
    DWORD attributes = FollowedAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    Describe(attributes, entry);
    return true;
}

// No name holds these: FindFirstFileW would take them as wildcards and give another entry.
bool LastNameHasWildcards(std::wstring_view path) {
    const std::wstring_view name = path.substr(path.find_last_of(L'\\') + 1);
    return name.find_first_of(L"*?<>\"") != name.npos;
}

// A name or a path past Windows' limits is told so, whatever error the system gave for it.
Unlisted WhyNotListed(DWORD error, const std::wstring& path) {
    if (error == ERROR_ACCESS_DENIED) return Unlisted::NoRight;
    if (win32::HasNameTooLong(path)) return Unlisted::NameTooLong;
    if (win32::IsPathTooLong(path) || error == ERROR_FILENAME_EXCED_RANGE) return Unlisted::TooDeep;
    return Unlisted::OutOfReach;
}

// A folder is listed through a handle of its own, opened without FILE_SHARE_DELETE: what is
// listed cannot be renamed, removed or swapped for another folder while it is, and it is what
// its identity and the hold on it are taken from. A single entry has none.
constexpr DWORD ListingAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD ListingShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct Listing {
    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing() {
        if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
        UnlockFolder(hold);
    }

    HANDLE folder = INVALID_HANDLE_VALUE;
    NodeIdentity identity;
    FolderLock hold = NoFolderLock;
    // The entries the system gave last, as many as a FindFirstFileW takes at once, and the next
    // of them; none when they are all given.
    alignas(LARGE_INTEGER) unsigned char batch[8192];
    const FILE_FULL_DIR_INFO* next = nullptr;
};

Listing* ListingOf(FindHandle find) {
    return reinterpret_cast<Listing*>(find);
}

bool FetchEntries(Listing& listing, FILE_INFO_BY_HANDLE_CLASS from) {
    listing.next = nullptr;
    if (!GetFileInformationByHandleEx(listing.folder, from, listing.batch, sizeof listing.batch))
        return false;
    listing.next = reinterpret_cast<const FILE_FULL_DIR_INFO*>(listing.batch);
    return true;
}

bool NextEntry(Listing& listing, DirEntry& entry) {
    if (listing.next == nullptr && !FetchEntries(listing, FileFullDirectoryInfo)) return false;
    const FILE_FULL_DIR_INFO& found = *listing.next;
    listing.next =
        found.NextEntryOffset == 0
            ? nullptr
            : reinterpret_cast<const FILE_FULL_DIR_INFO*>(
                  reinterpret_cast<const unsigned char*>(&found) + found.NextEntryOffset);
    CopyEntry(found, entry);
    return true;
}

// The folder as opened: a folder, and, met inside the chosen one, no link nor a folder swapped
// for one on the way (see ReachedAsNamed), which Wine opens through without a word.
bool IsFolderAsListed(HANDLE folder, const std::wstring& path, LinkPolicy links) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(folder, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    if (links == LinkPolicy::Follow) return true;
    const bool isRoot = path.size() < 2 || path[path.size() - 2] == L':';
    const std::wstring named =
        path.ends_with(L'\\') && !isRoot ? path.substr(0, path.size() - 1) : path;
    return !IsLink(basic.FileAttributes) && win32::ReachedAsNamed(folder, named);
}

// Takes the folder handle, open or not, and lists it; the first entry into entry.
FindHandle List(HANDLE folder, NodeIdentity identity, const std::wstring& folderPath,
                DirEntry& entry, Unlisted& why) {
    auto listing = std::make_unique<Listing>();
    listing->folder = folder;
    listing->identity = identity;
    if (folder == INVALID_HANDLE_VALUE || !FetchEntries(*listing, FileFullDirectoryRestartInfo) ||
        !NextEntry(*listing, entry)) {
        why = WhyNotListed(GetLastError(), EveryEntryOf(folderPath));
        return NoFind;
    }
    return reinterpret_cast<FindHandle>(listing.release());
}

FindHandle ListFolder(const std::wstring& folderPath, LinkPolicy links, DirEntry& entry,
                      Unlisted& why) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (links == LinkPolicy::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE folder = CreateFileW(folderPath.c_str(), ListingAccess, ListingShare, nullptr,
                                OPEN_EXISTING, flags, nullptr);
    if (folder != INVALID_HANDLE_VALUE && !IsFolderAsListed(folder, folderPath, links)) {
        CloseHandle(folder);
        folder = INVALID_HANDLE_VALUE;
        SetLastError(ERROR_PATH_NOT_FOUND);
    }
    const NodeIdentity identity = folder == INVALID_HANDLE_VALUE
                                      ? NodeIdentity{}
                                      : win32::IdentityOf(folder, folderPath, links);
    return List(folder, identity, folderPath, entry, why);
}

// One entry, named by the last part of the path.
FindHandle FindSingle(const std::wstring& path, LinkPolicy links, DirEntry& entry) {
    if (path.empty() || LastNameHasWildcards(path)) return NoFind;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return NoFind;
    ::FindClose(find);
    CopyEntry(found, entry);
    // A single entry that is a link the policy follows is described by what it leads to.
    if (links == LinkPolicy::Follow && IsLink(found.dwFileAttributes) && !FollowLink(path, entry))
        return NoFind;
    return reinterpret_cast<FindHandle>(new Listing);
}

}  // namespace

FindHandle FindFirst(const char* pattern, LinkPolicy links, DirEntry& entry, Unlisted* why) {
    Unlisted unlisted = Unlisted::OutOfReach;
    if (why == nullptr) why = &unlisted;
    *why = Unlisted::OutOfReach;
    if (!IsFolderPattern(pattern)) return FindSingle(LongPath(pattern), links, entry);
    return ListFolder(FolderOf(pattern), links, entry, *why);
}

// Listed through a handle of its own on what the plan opened, never through the pattern's path.
FindHandle FindFirst(const HeldTarget& folder, const char* pattern, DirEntry& entry,
                     Unlisted* why) {
    Unlisted unlisted = Unlisted::OutOfReach;
    if (why == nullptr) why = &unlisted;
    *why = Unlisted::OutOfReach;
    if (!folder.IsHeld()) return NoFind;
    const HANDLE listed = ReOpenFile(reinterpret_cast<HANDLE>(folder.handle), ListingAccess,
                                     ListingShare, FILE_FLAG_BACKUP_SEMANTICS);
    if (listed != INVALID_HANDLE_VALUE) {
        win32::ChooseHeldFolder(listed, folder.attributes.identity.device);
    }
    return List(listed, folder.attributes.identity, FolderOf(pattern), entry, *why);
}

bool FindNext(FindHandle find, DirEntry& entry) {
    if (find == NoFind) return false;
    Listing& listing = *ListingOf(find);
    return listing.folder != INVALID_HANDLE_VALUE && NextEntry(listing, entry);
}

void FindClose(FindHandle find) {
    if (find != NoFind) delete ListingOf(find);
}

ListedFolder ListedFolderOf(FindHandle find) {
    if (find == NoFind) return {};
    return {.identity = ListingOf(find)->identity};
}

bool HoldListedFolder(FindHandle find, FolderHold hold) {
    if (find == NoFind || ListingOf(find)->folder == INVALID_HANDLE_VALUE) return true;
    Listing& listing = *ListingOf(find);
    const FolderLockResult held = win32::LockOpenedFolder(listing.folder, hold);
    listing.hold = held.lock;
    return !held.heldByAnotherJob;
}

// Files are opened by their whole path here: there is no folder to keep.
HeldFolder HoldInnermostFolder() {
    return nullptr;
}

void OpenBeside(HeldFolder) {}

void ReleaseFolder(HeldFolder) {}

}  // namespace platform
