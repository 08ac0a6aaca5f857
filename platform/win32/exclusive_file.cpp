#include "platform/exclusive_file.h"

#include <windows.h>

namespace platform {
namespace {

// One file is open at a time; a failed write ends its reading.
bool writeFailed = false;

constexpr DWORD Refused =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY;

bool AttributesAllowWriting(DWORD attributes, LinkPolicy links) {
    DWORD refused = Refused | (links == LinkPolicy::Refuse ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & refused) == 0;
}

// Wine running as root opens a read-only file for writing, so the attribute is checked here
// rather than left to CreateFileA; it is checked again on the handle, which is the file
// actually opened.
HANDLE OpenChecked(const char* path, LinkPolicy links) {
    if (!AttributesAllowWriting(GetFileAttributesA(path), links))
        return INVALID_HANDLE_VALUE;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (links == LinkPolicy::Refuse)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        !AttributesAllowWriting(info.dwFileAttributes, links)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

HANDLE AsHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

}  // namespace

FileHandle OpenExclusive(const char* path, LinkPolicy links) {
    HANDLE file = OpenChecked(path, links);
    writeFailed = false;
    return reinterpret_cast<FileHandle>(file);
}

std::uint32_t FileSizeLow(FileHandle file) {
    return GetFileSize(AsHandle(file), nullptr);
}

FileIdentity IdentityOf(FileHandle file) {
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(AsHandle(file), &info);
    return {.device = info.dwVolumeSerialNumber,
            .index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
            .links = info.nNumberOfLinks};
}

std::uint32_t ReadBlock(FileHandle file, void* buffer, std::uint32_t count) {
    DWORD got = 0;
    if (writeFailed || !ReadFile(AsHandle(file), buffer, count, &got, nullptr))
        return 0;
    return got;
}

void MoveBack(FileHandle file, std::uint32_t count) {
    LARGE_INTEGER distance{};
    distance.QuadPart = -static_cast<LONGLONG>(count);
    SetFilePointerEx(AsHandle(file), distance, nullptr, FILE_CURRENT);
}

void WriteBlock(FileHandle file, const void* buffer, std::uint32_t count) {
    DWORD written = 0;
    if (writeFailed)
        return;
    if (!WriteFile(AsHandle(file), buffer, count, &written, nullptr) || written != count)
        writeFailed = true;
}

void CloseFile(FileHandle file) {
    CloseHandle(AsHandle(file));
}

}  // namespace platform
