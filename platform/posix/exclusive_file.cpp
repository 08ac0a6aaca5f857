#include "platform/exclusive_file.h"

#include "platform/posix/open_beside_enumeration.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The engine reads, moves back and writes once per 1 KiB block; serving those calls from one
// window keeps the system calls to two per window instead of three per block.
constexpr std::size_t WindowSize = 512 * 1024;

struct OpenFile {
    int fd = -1;
    off_t windowStart = 0;   // file offset of window[0]
    std::size_t filled = 0;  // bytes of the window that hold file data
    std::size_t dirtyBegin = 0;
    std::size_t dirtyEnd = 0;  // empty when dirtyBegin == dirtyEnd
    off_t position = 0;
    bool failed = false;
    bool reachedEnd = false;  // the window holds the file's last byte
    struct stat status {};
};

alignas(4096) unsigned char window[WindowSize];
OpenFile current;

bool WriteAll(int fd, const unsigned char* data, std::size_t count, off_t offset) {
    while (count > 0) {
        ssize_t written = pwrite(fd, data, count, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        count -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

void Flush() {
    if (current.dirtyBegin == current.dirtyEnd) return;
    if (!WriteAll(current.fd, window + current.dirtyBegin, current.dirtyEnd - current.dirtyBegin,
                  current.windowStart + static_cast<off_t>(current.dirtyBegin))) {
        current.failed = true;
    }
    current.dirtyBegin = current.dirtyEnd = 0;
}

void Refill() {
    Flush();
    current.windowStart = current.position;
    current.filled = 0;
    while (!current.failed && current.filled < WindowSize) {
        ssize_t got = pread(current.fd, window + current.filled, WindowSize - current.filled,
                            current.windowStart + static_cast<off_t>(current.filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) current.failed = true;
        if (got <= 0) break;
        current.filled += static_cast<std::size_t>(got);
        // A short read of a regular file is its end: asking again would only return 0.
        if (current.filled < WindowSize) break;
    }
    current.reachedEnd = current.filled < WindowSize;
}

off_t WindowEnd() {
    return current.windowStart + static_cast<off_t>(current.filled);
}

bool InWindow(off_t offset, std::size_t count) {
    return offset >= current.windowStart && offset + static_cast<off_t>(count) <= WindowEnd();
}

// A read that runs past the file's end is served from the window too, short or empty, with
// no further system call.
bool CanServeRead(std::size_t count) {
    return InWindow(current.position, count) ||
           (current.reachedEnd && InWindow(current.position, 0));
}

bool StatusAllowsWriting(const struct stat& status) {
    return S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Merely opening a device can have effects, so a path the user named is looked at before it is
// opened. An entry met inside a folder was already seen to be a regular file by the
// enumeration, which saves a lookup per file; the check after the open still refuses anything
// put in its place since.
bool LooksWritableBeforeOpening(const char* path, LinkPolicy links) {
    struct stat status {};
    return links == LinkPolicy::Refuse || (stat(path, &status) == 0 && StatusAllowsWriting(status));
}

int OpenChecked(const char* path, LinkPolicy links, struct stat& after) {
    if (!LooksWritableBeforeOpening(path, links)) return -1;
    int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (links == LinkPolicy::Refuse) flags |= O_NOFOLLOW;
    int fd = posix::OpenBesideEnumeration(path, flags);
    if (fd < 0) return -1;
    if (fstat(fd, &after) != 0 || !StatusAllowsWriting(after) ||
        flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FileHandle OpenExclusive(const char* path, LinkPolicy links) {
    struct stat status {};
    int fd = OpenChecked(path, links, status);
    if (fd < 0) return NoFile;
    current = OpenFile{.fd = fd, .status = status};
    return fd;
}

std::uint32_t FileSizeLow(FileHandle) {
    return static_cast<std::uint32_t>(current.status.st_size);
}

FileIdentity IdentityOf(FileHandle) {
    return {.device = static_cast<std::uint64_t>(current.status.st_dev),
            .index = static_cast<std::uint64_t>(current.status.st_ino),
            .links = static_cast<std::uint32_t>(current.status.st_nlink)};
}

std::uint32_t ReadBlock(FileHandle, void* buffer, std::uint32_t count) {
    if (current.failed) return 0;
    if (!CanServeRead(count)) Refill();
    if (current.failed) return 0;
    std::size_t offset = static_cast<std::size_t>(current.position - current.windowStart);
    std::size_t got = std::min<std::size_t>(count, current.filled - offset);
    std::memcpy(buffer, window + offset, got);
    current.position += static_cast<off_t>(got);
    return static_cast<std::uint32_t>(got);
}

void MoveBack(FileHandle, std::uint32_t count) {
    current.position = std::max<off_t>(0, current.position - off_t{count});
}

void WriteBlock(FileHandle, const void* buffer, std::uint32_t count) {
    if (current.failed) return;
    if (!InWindow(current.position, count)) {
        Flush();
        if (!WriteAll(current.fd, static_cast<const unsigned char*>(buffer), count,
                      current.position)) {
            current.failed = true;
        }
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
    close(current.fd);
    current = OpenFile{};
}

}  // namespace platform
