#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_window.h"
#include "platform/posix/open_beside_enumeration.h"

namespace platform {
namespace {

struct OpenFile {
    int fd = -1;
    struct stat status {};
};

OpenFile current;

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
    file_window::Start();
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

void CloseFile(FileHandle) {
    file_window::Flush();
    close(current.fd);
    current = OpenFile{};
}

// A short read of a regular file is its end: asking again would only return 0.
bool file_window::ReadAt(std::uint64_t offset, unsigned char* data, std::size_t count,
                         std::size_t& got) {
    for (;;) {
        ssize_t read = pread(current.fd, data, count, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR) continue;
        got = read < 0 ? 0 : static_cast<std::size_t>(read);
        return read >= 0;
    }
}

bool file_window::WriteAt(std::uint64_t offset, const unsigned char* data, std::size_t count) {
    while (count > 0) {
        ssize_t written = pwrite(current.fd, data, count, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        count -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

}  // namespace platform
