#include "platform/path_attributes.h"

// What a path names, and what a job's plan holds of it: the target opened once, and the folders
// above it found from the handle.

#include <windows.h>

#include <string_view>
#include <utility>

#include "platform/path_limits.h"
#include "platform/win32/final_path.h"
#include "platform/win32/long_path.h"

namespace platform {
namespace {

constexpr std::wstring_view UncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view LongPrefix = L"\\\\?\\";

HANDLE HandleOf(const HeldTarget& target) {
    return reinterpret_cast<HANDLE>(target.handle);
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// "\\" and "\\server" hold every share of a network, as "/" holds every file system.
bool IsNetworkRoot(std::string_view path) {
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
    std::string_view rest = path.substr(2);
    if (rest.starts_with("?") || rest.starts_with(".")) return false;
    while (!rest.empty() && IsSeparator(rest.back())) rest.remove_suffix(1);
    // With closing separators gone, a separator that remains means a share is named: "\\server\"
    // is a network root, "\\server\share" is not.
    return rest.find_first_of("\\/") == rest.npos;
}

// Where the names of the path begin after its root: after "C:\", or "UNC\server\share\".
std::size_t RootLength(std::wstring_view longPath) {
    if (!longPath.starts_with(UncPrefix)) return LongPrefix.size() + 3;
    std::size_t at = longPath.find(L'\\', UncPrefix.size());
    if (at != longPath.npos) at = longPath.find(L'\\', at + 1);
    return at == longPath.npos ? longPath.size() : at + 1;
}

// The path the system has for what the handle has open, links and junctions followed, in the
// \\?\ form; the path it was opened by where the system cannot say (Wine, past MAX_PATH).
std::wstring ReachedPathOf(HANDLE opened, const std::wstring& openedBy) {
    std::wstring reached(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(opened, reached.data(), static_cast<DWORD>(reached.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= reached.size()) return openedBy;
    reached.resize(length);
    return reached;
}

PathAttributes Missing(DWORD error, std::wstring_view longPath = {}) {
    PathAttributes missing;
    missing.systemError = static_cast<int>(error);
    missing.nameTooLong = error == ERROR_FILENAME_EXCED_RANGE || win32::HasNameTooLong(longPath) ||
                          win32::IsPathTooLong(longPath);
    return missing;
}

HeldTarget NetworkRoot() {
    HeldTarget root;
    root.attributes.exists = root.attributes.isDirectory = root.attributes.isFileSystemRoot = true;
    return root;
}

// For its attributes alone, which is never refused for sharing.
HANDLE OpenToLook(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A folder is held open for listing without FILE_SHARE_DELETE: no one may rename, remove or
// replace it while the job holds it, so that its path keeps naming what the plan checked. The
// job's own opens of it (listing, the folder holds) leave deleting out too. A file stays held
// for its attributes alone, whose share mode the system does not weigh: a hold on its data
// would refuse the job's own exclusive open. Its open for the transform is checked against the
// identity held instead.
HANDLE Pinned(HANDLE looked) {
    const HANDLE pinned =
        ReOpenFile(looked, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_BACKUP_SEMANTICS);
    if (pinned == INVALID_HANDLE_VALUE) return looked;
    CloseHandle(looked);
    return pinned;
}

// Told by what was opened, not by what the path leads to meanwhile.
void Describe(HeldTarget& held, const std::wstring& longPath) {
    FILE_BASIC_INFO basic{};
    const HANDLE opened = HandleOf(held);
    if (!GetFileInformationByHandleEx(opened, FileBasicInfo, &basic, sizeof basic)) {
        held.attributes = Missing(GetLastError(), longPath);
        held.Release();
        return;
    }
    held.attributes.exists = true;
    held.attributes.isDirectory = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    held.attributes.isSpecial =
        !held.attributes.isDirectory && GetFileType(opened) != FILE_TYPE_DISK;
    held.attributes.identity = win32::IdentityOf(opened, longPath, LinkPolicy::Follow);
}

}  // namespace

void HeldTarget::Release() {
    if (handle != NotHeld) CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = NotHeld;
}

// Merely opening a device can have effects: what the path names is looked at first.
HeldTarget HoldTarget(const char* path) {
    HeldTarget held = IsNetworkRoot(path) ? NetworkRoot() : HeldTarget();
    held.path = path;
    if (held.attributes.exists) return held;
    const std::wstring longPath = win32::LongPath(path);
    // Windows refuses wildcards here; Wine is not relied on to do the same.
    if (longPath.empty() || longPath.find_first_of(L"*?", LongPrefix.size()) != longPath.npos) {
        held.attributes = Missing(ERROR_INVALID_NAME);
        return held;
    }
    const DWORD attributes = GetFileAttributesW(longPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        held.attributes = Missing(GetLastError(), longPath);
        return held;
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        held.attributes.exists = held.attributes.isSpecial = true;
        return held;
    }
    HANDLE opened = OpenToLook(longPath);
    if (opened == INVALID_HANDLE_VALUE) {
        held.attributes = Missing(GetLastError(), longPath);
        return held;
    }
    held.handle = reinterpret_cast<HeldHandle>(opened);
    Describe(held, longPath);
    if (held.attributes.isDirectory) held.handle = reinterpret_cast<HeldHandle>(Pinned(opened));
    return held;
}

std::string PathToReopen(const HeldTarget& target) {
    return target.path;
}

// From the path the system has for what was opened: each folder above it held in turn.
std::vector<ContainingFolder> ContainingFolders(const HeldTarget& target) {
    std::vector<ContainingFolder> folders;
    if (!target.IsHeld()) return folders;
    const std::wstring reached =
        ReachedPathOf(HandleOf(target), win32::LongPath(target.path.c_str()));
    const std::size_t root = RootLength(reached);
    std::wstring folder = reached;
    while (folder.size() > root) {
        const std::size_t cut = folder.find_last_of(L'\\', folder.size() - 2);
        if (cut == folder.npos || cut + 1 < root) break;
        folder.resize(cut + 1);
        char utf8[PathCapacity];
        if (!win32::ToUtf8(folder.c_str(), utf8, sizeof utf8)) break;
        HeldTarget held = HoldTarget(utf8);
        if (!held.IsHeld()) break;
        const NodeIdentity identity = held.attributes.identity;
        folders.push_back({identity, std::move(held)});
    }
    return folders;
}

}  // namespace platform
