#include "platform/exclusive_file.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// The engine reads, moves back and writes once per 1 KiB block; serving those calls from one
// window keeps the system calls to two per window instead of three per block (under Wine,
// 157 MiB/s with one call each, 950 MiB/s with the window).
constexpr std::size_t WindowSize = 512 * 1024;

struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::uint64_t windowStart = 0;  // file offset of window[0]
    std::size_t filled = 0;         // bytes of the window that hold file data
    std::size_t dirtyBegin = 0;
    std::size_t dirtyEnd = 0;  // empty when dirtyBegin == dirtyEnd
    std::uint64_t position = 0;
    bool failed = false;
    bool reachedEnd = false;  // the window holds the file's last byte
};

alignas(4096) unsigned char window[WindowSize];
OpenFile current;

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

bool WriteAll(const unsigned char* data, std::size_t count, std::uint64_t offset) {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    return WriteFile(current.handle, data, static_cast<DWORD>(count), &written, &at) &&
           written == count;
}

void Flush() {
    if (current.dirtyBegin == current.dirtyEnd) return;
    if (!WriteAll(window + current.dirtyBegin, current.dirtyEnd - current.dirtyBegin,
                  current.windowStart + current.dirtyBegin)) {
        current.failed = true;
    }
    current.dirtyBegin = current.dirtyEnd = 0;
}

// One read fills the window: a short read of a disk file is its end.
void ReadWindow() {
    OVERLAPPED at = At(current.windowStart);
    DWORD got = 0;
    if (ReadFile(current.handle, window, WindowSize, &got, &at)) {
        current.filled = got;
    } else {
        current.failed = GetLastError() != ERROR_HANDLE_EOF;
    }
}

void Refill() {
    Flush();
    current.windowStart = current.position;
    current.filled = 0;
    if (!current.failed) ReadWindow();
    current.reachedEnd = current.filled < WindowSize;
}

std::uint64_t WindowEnd() {
    return current.windowStart + current.filled;
}

bool InWindow(std::uint64_t offset, std::size_t count) {
    return offset >= current.windowStart && offset + count <= WindowEnd();
}

// A read that runs past the file's end is served from the window too, short or empty, with
// no further system call.
bool CanServeRead(std::size_t count) {
    return InWindow(current.position, count) ||
           (current.reachedEnd && InWindow(current.position, 0));
}

constexpr DWORD NeverWritten =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY;

bool AttributesAllowWriting(DWORD attributes, LinkPolicy links) {
    DWORD refused = NeverWritten | (links == LinkPolicy::Refuse ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & refused) == 0;
}

// Merely opening a device can have effects, so a path the user named is looked at before it is
// opened. An entry met inside a folder was already seen to be a plain file by the enumeration,
// which saves a lookup per file. Wine running as root opens a read-only file for writing, so
// the attributes are checked again on the handle, which is the file actually opened.
bool LooksWritableBeforeOpening(const char* path, LinkPolicy links) {
    return links == LinkPolicy::Refuse || AttributesAllowWriting(GetFileAttributesA(path), links);
}

HANDLE OpenChecked(const char* path, LinkPolicy links) {
    if (!LooksWritableBeforeOpening(path, links)) return INVALID_HANDLE_VALUE;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (links == LinkPolicy::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        !AttributesAllowWriting(info.dwFileAttributes, links)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

FileHandle OpenExclusive(const char* path, LinkPolicy links) {
    HANDLE file = OpenChecked(path, links);
    if (file == INVALID_HANDLE_VALUE) return NoFile;
    current = OpenFile{.handle = file};
    return reinterpret_cast<FileHandle>(file);
}

std::uint32_t FileSizeLow(FileHandle) {
    return GetFileSize(current.handle, nullptr);
}

FileIdentity IdentityOf(FileHandle) {
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(current.handle, &info);
    return {.device = info.dwVolumeSerialNumber,
            .index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
            .links = info.nNumberOfLinks};
}

std::uint32_t ReadBlock(FileHandle, void* buffer, std::uint32_t count) {
    if (current.failed) return 0;
    if (!CanServeRead(count)) Refill();
    if (current.failed) return 0;
    std::size_t offset = static_cast<std::size_t>(current.position - current.windowStart);
    std::size_t got = std::min<std::size_t>(count, current.filled - offset);
    std::memcpy(buffer, window + offset, got);
    current.position += got;
    return static_cast<std::uint32_t>(got);
}

void MoveBack(FileHandle, std::uint32_t count) {
    current.position -= std::min<std::uint64_t>(current.position, count);
}

void WriteBlock(FileHandle, const void* buffer, std::uint32_t count) {
    if (current.failed) return;
    if (!InWindow(current.position, count)) {
        Flush();
        if (!WriteAll(static_cast<const unsigned char*>(buffer), count, current.position))
            current.failed = true;
        current.filled = 0;
        current.position += count;
        return;
    }
    std::size_t offset = static_cast<std::size_t>(current.position - current.windowStart);
    std::memcpy(window + offset, buffer, count);
    if (current.dirtyBegin == current.dirtyEnd) current.dirtyBegin = offset;
    current.dirtyBegin = std::min(current.dirtyBegin, offset);
    current.dirtyEnd = std::max(current.dirtyEnd, offset + count);
    current.position += count;
}

void CloseFile(FileHandle) {
    Flush();
    CloseHandle(current.handle);
    current = OpenFile{};
}

}  // namespace platform
