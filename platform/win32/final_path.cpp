#include "platform/win32/final_path.h"

#include <winternl.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/enumeration.h"
#include "platform/win32/long_path.h"

namespace platform {
namespace {

// Where a file met inside the chosen folder must turn out to be, each with a closing
// backslash: the folder's \\?\ path, which the walk's paths begin with; its final path, in the
// form of the volume that has one; and its path after the volume. With the serial number of
// that volume. Set before a pass, read by every thread of it.
struct Chosen {
    std::wstring path;
    std::wstring finalPath;
    DWORD volumeForm = VOLUME_NAME_DOS;
    std::wstring onVolume;
    std::optional<std::uint64_t> volumeSerial;
};
Chosen chosen;

std::wstring WithClosingBackslash(std::wstring path) {
    if (!path.empty() && !path.ends_with(L'\\')) path += L'\\';
    return path;
}

// Names as the file system keeps them, after the volume in the given form. Empty when the
// system cannot say; Wine cannot for a path longer than MAX_PATH.
std::wstring FinalPathOf(HANDLE file, DWORD volumeForm) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | volumeForm);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);  // too small: length is the room needed
    }
}

// The path after the volume, at any length.
std::wstring PathOnVolumeOf(HANDLE file) {
    constexpr std::size_t Room = sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t);
    std::vector<unsigned char> buffer(Room);
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(file, FileNameInfo, info, static_cast<DWORD>(Room)))
        return {};
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

// Wine gives final paths without the trailing dots and spaces of names, as Windows reads a
// path without the \\?\ prefix; names are compared without them.
std::wstring_view Trimmed(std::wstring_view name) {
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
    return name;
}

bool SameNames(std::wstring_view reached, std::wstring_view expected) {
    for (;;) {
        const std::size_t reachedEnd = reached.find(L'\\');
        const std::size_t expectedEnd = expected.find(L'\\');
        if (Trimmed(reached.substr(0, reachedEnd)) != Trimmed(expected.substr(0, expectedEnd)))
            return false;
        if (reachedEnd == reached.npos || expectedEnd == expected.npos)
            return reachedEnd == expectedEnd;
        reached.remove_prefix(reachedEnd + 1);
        expected.remove_prefix(expectedEnd + 1);
    }
}

void Describe(HANDLE folder, Chosen& into) {
    // A volume may have no drive letter nor folder to be reached by (\\?\Volume{...}\): then
    // the device's name stands for it. The drive letter is the cheaper form under Wine.
    into.finalPath = FinalPathOf(folder, VOLUME_NAME_DOS);
    if (into.finalPath.empty()) {
        into.volumeForm = VOLUME_NAME_NT;
        into.finalPath = FinalPathOf(folder, VOLUME_NAME_NT);
    }
    into.finalPath = WithClosingBackslash(into.finalPath);
    into.onVolume = WithClosingBackslash(PathOnVolumeOf(folder));
}

std::optional<std::uint64_t> VolumeSerialOf(HANDLE opened) {
    DWORD serial = 0;
    if (!GetVolumeInformationByHandleW(opened, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return std::nullopt;
    return serial;
}

using QueryInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                              FILE_INFORMATION_CLASS);

// ntdll's own: Win32 asks for the index only together with the volume.
QueryInformationFile FileInformationQuery() {
    static const auto query = reinterpret_cast<QueryInformationFile>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    return query;
}

std::optional<std::uint64_t> FileIndexOf(HANDLE opened) {
    FILE_INTERNAL_INFORMATION internal{};
    IO_STATUS_BLOCK status{};
    const QueryInformationFile query = FileInformationQuery();
    if (query == nullptr ||
        !NT_SUCCESS(query(opened, &status, &internal, sizeof internal, FileInternalInformation)))
        return std::nullopt;
    return static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
}

NodeIdentity WholeIdentityOf(HANDLE opened) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(opened, &info)) return {};
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace

void SetChosenFolder(const char* folder) {
    chosen = Chosen();
    chosen.path = WithClosingBackslash(win32::LongPath(folder));
    HANDLE handle = CreateFileW(chosen.path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    Describe(handle, chosen);
    chosen.volumeSerial = VolumeSerialOf(handle);
    CloseHandle(handle);
}

void win32::ChooseHeldFolder(HANDLE folder, std::uint64_t volumeSerial) {
    Describe(folder, chosen);
    chosen.volumeSerial = volumeSerial;
}

NodeIdentity win32::IdentityOf(HANDLE opened, const std::wstring& path, LinkPolicy links) {
    const std::optional<std::uint64_t> index = FileIndexOf(opened);
    if (!index) return WholeIdentityOf(opened);
    const bool insideChosen = links == LinkPolicy::Refuse && chosen.volumeSerial &&
                              !chosen.path.empty() && path.starts_with(chosen.path);
    const std::optional<std::uint64_t> serial =
        insideChosen ? chosen.volumeSerial : VolumeSerialOf(opened);
    if (!serial) return WholeIdentityOf(opened);
    return {*serial, *index};
}

bool win32::ReachedAsNamed(HANDLE file, const std::wstring& path) {
    if (chosen.path.empty() || !path.starts_with(chosen.path)) {
        const std::wstring reached = FinalPathOf(file, VOLUME_NAME_DOS);
        return !reached.empty() && SameNames(reached, path);
    }
    const std::wstring rest = path.substr(chosen.path.size());
    if (!chosen.finalPath.empty()) {
        const std::wstring reached = FinalPathOf(file, chosen.volumeForm);
        if (!reached.empty()) return SameNames(reached, chosen.finalPath + rest);
    }
    // Where Wine gives no final path, for one longer than MAX_PATH, the names after the volume
    // are compared.
    const std::wstring onVolume = PathOnVolumeOf(file);
    return !onVolume.empty() && !chosen.onVolume.empty() &&
           SameNames(onVolume, chosen.onVolume + rest);
}

}  // namespace platform
