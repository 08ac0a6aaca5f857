#include "platform/win32/long_path.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace platform::win32 {
namespace {

constexpr std::wstring_view LongPrefix = L"\\\\?\\";
constexpr std::wstring_view DevicePrefix = L"\\\\.\\";
constexpr std::wstring_view UncPrefix = L"\\\\?\\UNC\\";

std::wstring Wide(const char* utf8) {
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 1) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), length);
    wide.pop_back();
    return wide;
}

// What the system makes of "." (the current folder), "\" (the root of the current drive) or
// "X:" (the current folder of drive X). Only these go through it, since it would also cut
// the trailing dots and spaces off the names that follow.
std::wstring FullPathOf(const wchar_t* start) {
    DWORD size = GetFullPathNameW(start, 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(start, size, full.data(), nullptr);
    if (length == 0 || length >= size) return {};
    full.resize(length);
    return full;
}

bool IsDriveAbsolute(std::wstring_view path) {
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

bool IsUnc(std::wstring_view path) {
    return path.starts_with(L"\\\\");
}

std::wstring Absolute(const std::wstring& path) {
    if (IsDriveAbsolute(path) || IsUnc(path)) return path;
    if (path.size() >= 2 && path[1] == L':') {
        const wchar_t drive[] = {path[0], L':', L'\0'};
        return FullPathOf(drive) + L'\\' + path.substr(2);
    }
    if (path.starts_with(L'\\')) return FullPathOf(L"\\") + path;
    return FullPathOf(L".") + L'\\' + path;
}

struct Rooted {
    std::wstring root;  // in the \\?\ form, without a closing backslash
    std::wstring_view rest;
};

std::wstring Joined(std::wstring_view first, std::wstring_view second) {
    std::wstring joined(first);
    return joined += second;
}

Rooted SplitRoot(std::wstring_view path) {
    if (IsDriveAbsolute(path)) return {Joined(LongPrefix, path.substr(0, 2)), path.substr(2)};
    if (!IsUnc(path)) return {};
    std::size_t server = path.find(L'\\', 2);
    std::size_t share = server == path.npos ? path.npos : path.find(L'\\', server + 1);
    std::size_t end = share == path.npos ? path.size() : share;
    return {Joined(UncPrefix, path.substr(2, end - 2)), path.substr(end)};
}

// Empty names and "." are dropped and ".." goes up, never above the root, as the system does
// for a path without the prefix.
std::wstring WithNames(std::wstring root, std::wstring_view rest) {
    std::vector<std::wstring_view> names;
    while (!rest.empty()) {
        std::size_t end = rest.find(L'\\');
        std::wstring_view name = rest.substr(0, end);
        rest = end == rest.npos ? std::wstring_view{} : rest.substr(end + 1);
        if (name == L"..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != L".") {
            names.push_back(name);
        }
    }
    if (names.empty()) return root + L'\\';
    for (std::wstring_view name : names) (root += L'\\') += name;
    return root;
}

}  // namespace

std::wstring LongPath(const char* path) {
    std::wstring wide = Wide(path);
    if (wide.starts_with(LongPrefix) || wide.starts_with(DevicePrefix)) return wide;
    for (wchar_t& unit : wide) {
        if (unit == L'/') unit = L'\\';
    }
    if (wide.empty()) return {};
    std::wstring absolute = Absolute(wide);
    Rooted rooted = SplitRoot(absolute);
    if (rooted.root.empty()) return {};
    return WithNames(std::move(rooted.root), rooted.rest);
}

bool HasNameTooLong(std::wstring_view path) {
    constexpr std::size_t LongestName = 255;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find(L'\\', at), path.size());
        if (end - at > LongestName) return true;
        at = end + 1;
    }
    return false;
}

bool IsPathTooLong(std::wstring_view path) {
    constexpr std::size_t LongestPath = 32767;
    return path.size() > LongestPath;
}

bool ToUtf8(const wchar_t* name, char* utf8, int room) {
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, utf8, room, nullptr, nullptr) >
        0) {
        return true;
    }
    utf8[0] = '\0';
    return false;
}

}  // namespace platform::win32
