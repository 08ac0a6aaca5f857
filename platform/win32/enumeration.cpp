#include "platform/enumeration.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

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

// FindFirstFileW enters a folder through a link without a word; the folder is looked at
// first when that is refused.
bool IsLinkOrGone(const std::wstring& folder) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || IsLink(attributes);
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

// An enumeration and the folder it lists, with the hold a walk takes on it.
struct Listing {
    HANDLE find;
    std::wstring folder;
    FolderLock hold = NoFolderLock;
};

Listing* ListingOf(FindHandle find) {
    return reinterpret_cast<Listing*>(find);
}

}  // namespace

FindHandle FindFirst(const char* pattern, LinkPolicy links, DirEntry& entry, Unlisted* why) {
    bool folder = IsFolderPattern(pattern);
    Unlisted unlisted = Unlisted::OutOfReach;
    if (why == nullptr) why = &unlisted;
    *why = Unlisted::OutOfReach;
    const std::wstring folderPath = folder ? FolderOf(pattern) : std::wstring();
    // A link, or gone: out of reach, unless its path is past Windows' limits.
    if (folder && links == LinkPolicy::Refuse && IsLinkOrGone(folderPath)) {
        *why = WhyNotListed(ERROR_PATH_NOT_FOUND, folderPath);
        return NoFind;
    }
    const std::wstring path = folder ? EveryEntryOf(folderPath) : LongPath(pattern);
    if (path.empty() || (!folder && LastNameHasWildcards(path))) return NoFind;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        if (folder) *why = WhyNotListed(GetLastError(), path);
        return NoFind;
    }
    CopyEntry(found, entry);
    // A single entry that is a link the policy follows is described by what it leads to.
    if (!folder && links == LinkPolicy::Follow && IsLink(found.dwFileAttributes) &&
        !FollowLink(path, entry)) {
        ::FindClose(find);
        return NoFind;
    }
    return reinterpret_cast<FindHandle>(new Listing{find, folderPath});
}

FindHandle FindFirst(const HeldTarget&, const char* pattern, DirEntry& entry, Unlisted* why) {
    return FindFirst(pattern, LinkPolicy::Follow, entry, why);
}

bool FindNext(FindHandle find, DirEntry& entry) {
    WIN32_FIND_DATAW found{};
    if (find == NoFind || !FindNextFileW(ListingOf(find)->find, &found)) return false;
    CopyEntry(found, entry);
    return true;
}

void FindClose(FindHandle find) {
    if (find == NoFind) return;
    Listing* listing = ListingOf(find);
    ::FindClose(listing->find);
    UnlockFolder(listing->hold);
    delete listing;
}

ListedFolder ListedFolderOf(FindHandle find) {
    if (find == NoFind || ListingOf(find)->folder.empty()) return {};
    char utf8[PathCapacity];
    if (!win32::ToUtf8(ListingOf(find)->folder.c_str(), utf8, sizeof utf8)) return {};
    return {.identity = AttributesOf(utf8).identity};
}

bool HoldListedFolder(FindHandle find, FolderHold hold) {
    if (find == NoFind || ListingOf(find)->folder.empty()) return true;
    Listing* listing = ListingOf(find);
    char utf8[PathCapacity];
    if (!win32::ToUtf8(listing->folder.c_str(), utf8, sizeof utf8)) return true;
    const FolderLockResult held = LockFolder(utf8, hold);
    listing->hold = held.lock;
    return !held.heldByAnotherJob;
}

// Files are opened by their whole path here: there is no folder to keep.
HeldFolder HoldInnermostFolder() {
    return nullptr;
}

void OpenBeside(HeldFolder) {}

void ReleaseFolder(HeldFolder) {}

}  // namespace platform
