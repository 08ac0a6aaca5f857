#include "platform/path_attributes.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "platform/path_limits.h"
#include "platform/win32/long_path.h"

namespace platform {
namespace {

constexpr std::wstring_view UncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view LongPrefix = L"\\\\?\\";

HANDLE OpenToLook(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IdentityOf(HANDLE handle, NodeIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return false;
    identity = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

bool Look(const std::wstring& path, NodeIdentity& identity) {
    HANDLE handle = OpenToLook(path);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = IdentityOf(handle, identity);
    CloseHandle(handle);
    return known;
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
    return rest.find_first_of("\\/") == rest.npos;
}

// Where the names of the path begin after its root: after "C:\", or "UNC\server\share\".
std::size_t RootLength(std::wstring_view longPath) {
    if (!longPath.starts_with(UncPrefix)) return LongPrefix.size() + 3;
    std::size_t at = longPath.find(L'\\', UncPrefix.size());
    if (at != longPath.npos) at = longPath.find(L'\\', at + 1);
    return at == longPath.npos ? longPath.size() : at + 1;
}

// The path the system reached, links and junctions followed, in the \\?\ form.
std::wstring ReachedPathOf(const std::wstring& path) {
    HANDLE handle = OpenToLook(path);
    if (handle == INVALID_HANDLE_VALUE) return path;
    std::wstring reached(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(handle, reached.data(), static_cast<DWORD>(reached.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (length == 0 || length >= reached.size()) return path;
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

}  // namespace

PathAttributes AttributesOf(const char* path) {
    if (IsNetworkRoot(path)) {
        PathAttributes root;
        root.exists = root.isDirectory = root.isFileSystemRoot = true;
        return root;
    }
    const std::wstring longPath = win32::LongPath(path);
    if (longPath.empty()) return Missing(ERROR_INVALID_NAME);
    // Windows refuses wildcards here; Wine is not relied on to do the same.
    if (longPath.find_first_of(L"*?", LongPrefix.size()) != longPath.npos) {
        return Missing(ERROR_INVALID_NAME);
    }
    const DWORD attributes = GetFileAttributesW(longPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Missing(GetLastError(), longPath);
    PathAttributes found;
    found.exists = true;
    found.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Look(longPath, found.identity);
    return found;
}

HeldTarget::HeldTarget(HeldTarget&& other) noexcept
    : handle(std::exchange(other.handle, NotHeld)),
      attributes(other.attributes),
      path(std::move(other.path)) {}

HeldTarget& HeldTarget::operator=(HeldTarget&& other) noexcept {
    if (this != &other) {
        Release();
        handle = std::exchange(other.handle, NotHeld);
        attributes = other.attributes;
        path = std::move(other.path);
    }
    return *this;
}

void HeldTarget::Release() {
    if (handle != NotHeld) CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = NotHeld;
}

HeldTarget HoldTarget(const char* path) {
    HeldTarget held;
    held.path = path;
    held.attributes = AttributesOf(path);
    if (!held.attributes.exists) return held;
    const HANDLE opened = OpenToLook(win32::LongPath(path));
    if (opened != INVALID_HANDLE_VALUE) held.handle = reinterpret_cast<HeldHandle>(opened);
    return held;
}

std::string PathToReopen(const HeldTarget& target) {
    return target.path;
}

std::vector<ContainingFolder> ContainingFolders(const HeldTarget& target) {
    std::vector<ContainingFolder> folders;
    const std::wstring reached = ReachedPathOf(win32::LongPath(target.path.c_str()));
    const std::size_t root = RootLength(reached);
    std::wstring folder = reached;
    while (folder.size() > root) {
        const std::size_t cut = folder.find_last_of(L'\\', folder.size() - 2);
        if (cut == folder.npos || cut + 1 < root) break;
        folder.resize(cut + 1);
        char utf8[PathCapacity];
        if (!win32::ToUtf8(folder.c_str(), utf8, sizeof utf8)) break;
        HeldTarget held = HoldTarget(utf8);
        if (!held.attributes.exists) break;
        const NodeIdentity identity = held.attributes.identity;
        folders.push_back({identity, std::move(held)});
    }
    return folders;
}

}  // namespace platform
