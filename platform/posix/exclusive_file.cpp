#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_window.h"
#include "platform/files_open_here.h"
#include "platform/posix/open_beside_enumeration.h"
#include "platform/posix/process_setup.h"

namespace platform {
namespace {

struct OpenFile {
    int fd = -1;
    struct stat status {};  // as at the open: its length bounds the transform
    bool leased = false;
    bool locked = false;
    // Lease-break notices counted before the lease was taken, or when last looked into.
    std::uint64_t breaksSeen = 0;
    bool askedFor = false;  // another program has asked for this file
    bool claimed = false;   // it has several names: see files_open_here.h
};

// A thread's own open file; several threads may each have one.
thread_local OpenFile current;

using open_here::Attempt;

FileIdentity IdentityIn(const struct stat& status) {
    return {.device = static_cast<std::uint64_t>(status.st_dev),
            .index = static_cast<std::uint64_t>(status.st_ino),
            .links = static_cast<std::uint32_t>(status.st_nlink)};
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

// An exclusive flock, for programs that respect locks, another Vespra among them, and a
// whole-file OFD lock, which the record locks that databases such as SQLite hold refuse.
bool Lock(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return flock(fd, LOCK_EX | LOCK_NB) == 0 && fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// A write lease is refused while any other process has the file open or mapped, which is what
// the share mode refuses on Windows. Only the file's owner may take one (root may take any), and
// some file systems have none: there the locks at least refuse a file locked elsewhere, though
// not one merely open. Under the lease no other program can open the file, and so lock it,
// without Vespra being told first; the locks are taken then (see HoldOnceAskedFor), which spares
// two system calls per file.
bool ClaimAsTheOnlyUser(int fd, bool& leased, std::uint64_t& breaksSeen) {
    breaksSeen = posix::LeaseBreaksSoFar();
    leased = fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (leased) return true;
    if (errno != EACCES && errno != EINVAL && errno != ENOLCK) return false;
    return Lock(fd);
}

// An open refused because the file is leased: by another thread here, under another name?
Attempt WhoHolds(const char* path, LinkPolicy links) {
    struct stat status {};
    int found = links == LinkPolicy::Follow ? stat(path, &status) : lstat(path, &status);
    if (found != 0 || status.st_nlink <= 1) return Attempt::Refused;
    return open_here::IsClaimed(IdentityIn(status)) ? Attempt::OpenHere : Attempt::RefusedForNow;
}

Attempt TryOpen(const char* path, LinkPolicy links, OpenFile& opened) {
    int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (links == LinkPolicy::Refuse) flags |= O_NOFOLLOW;
    int fd = posix::OpenBesideEnumeration(path, flags);
    if (fd < 0) return errno == EWOULDBLOCK ? WhoHolds(path, links) : Attempt::Refused;
    if (fstat(fd, &opened.status) != 0 || !StatusAllowsWriting(opened.status)) {
        close(fd);
        return Attempt::Refused;
    }
    opened.claimed = opened.status.st_nlink > 1;
    if (opened.claimed && !open_here::Claim(IdentityIn(opened.status))) {
        close(fd);
        return Attempt::OpenHere;
    }
    if (!ClaimAsTheOnlyUser(fd, opened.leased, opened.breaksSeen)) {
        if (opened.claimed) open_here::Release(IdentityIn(opened.status));
        close(fd);
        return opened.claimed ? Attempt::RefusedForNow : Attempt::Refused;
    }
    opened.fd = fd;
    return Attempt::Opened;
}

int OpenChecked(const char* path, LinkPolicy links, OpenFile& opened) {
    const bool opens = open_here::OpenSettled([&] {
        return LooksWritableBeforeOpening(path, links) ? TryOpen(path, links, opened)
                                                       : Attempt::Refused;
    });
    return opens ? opened.fd : -1;
}

// The notice of a lease break does not say which file it is for: when there has been one since
// this file last looked, the file's own lease tells, since a lease being broken reads as the
// type it is being broken to.
bool AskedFor() {
    if (!current.leased || current.askedFor) return current.askedFor;
    const std::uint64_t breaks = posix::LeaseBreaksSoFar();
    if (breaks == current.breaksSeen) return false;
    current.breaksSeen = breaks;
    current.askedFor = fcntl(current.fd, F_GETLEASE) != F_WRLCK;
    return current.askedFor;
}

// Another program that asks for a leased file waits in its open until Vespra lets go, but only
// for the system's lease-break time; should the file take longer, the locks are held by then.
void HoldOnceAskedFor() {
    if (current.leased && !current.locked && AskedFor()) {
        current.locked = Lock(current.fd);
    }
}

// Under a lease no one has asked for, no other process can have opened the file, let alone
// shortened it; otherwise its length is looked up again.
std::size_t BytesBeforeCurrentEnd(std::uint64_t offset, std::size_t count) {
    if (current.leased && !AskedFor()) return count;
    struct stat now {};
    if (fstat(current.fd, &now) != 0) return 0;
    const auto end = static_cast<std::uint64_t>(now.st_size);
    return offset < end ? static_cast<std::size_t>(std::min<std::uint64_t>(count, end - offset))
                        : 0;
}

bool WriteAll(std::uint64_t offset, const unsigned char* data, std::size_t count) {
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

}  // namespace

FileHandle OpenExclusive(const char* path, LinkPolicy links) {
    posix::PrepareProcess();
    OpenFile opened;
    opened.fd = OpenChecked(path, links, opened);
    if (opened.fd < 0) return NoFile;
    current = opened;
    file_window::Start();
    return opened.fd;
}

std::uint32_t FileSizeLow(FileHandle) {
    return static_cast<std::uint32_t>(current.status.st_size);
}

FileIdentity IdentityOf(FileHandle) {
    return IdentityIn(current.status);
}

// Closing ends the lease and the locks; ending the lease first would free the file no sooner
// and cost a system call per file, a tenth of a job over many small files.
void CloseFile(FileHandle) {
    file_window::Flush();
    if (current.claimed) open_here::Release(IdentityIn(current.status));
    close(current.fd);
    current = OpenFile{};
}

// Never past the length at the open, so that a file another program keeps appending to cannot
// drag the transform, or a stop, along. A short read of a regular file is its end: asking
// again would only return 0.
bool file_window::ReadAt(std::uint64_t offset, unsigned char* data, std::size_t count,
                         std::size_t& got) {
    const auto length = static_cast<std::uint64_t>(current.status.st_size);
    count = offset < length
                ? static_cast<std::size_t>(std::min<std::uint64_t>(count, length - offset))
                : 0;
    got = 0;
    HoldOnceAskedFor();
    if (count == 0) return true;
    for (;;) {
        ssize_t read = pread(current.fd, data, count, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR) continue;
        got = read < 0 ? 0 : static_cast<std::size_t>(read);
        return read >= 0;
    }
}

// Never past the file's current end: a file another program has shortened meanwhile is not
// grown back with stale bytes. What is cut off counts as a failed write, which ends the file's
// transform early.
bool file_window::WriteAt(std::uint64_t offset, const unsigned char* data, std::size_t count) {
    HoldOnceAskedFor();
    const std::size_t fits = BytesBeforeCurrentEnd(offset, count);
    return WriteAll(offset, data, fits) && fits == count;
}

}  // namespace platform
