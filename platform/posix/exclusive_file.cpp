#include "platform/exclusive_file.h"

// The POSIX exclusive file: the open (looked at before, made only of a regular file, claimed
// against this process's other threads, then had alone under the lease of lease.cpp once its
// writes are seen to fit, write_room.cpp), the look beside a folder's listing, and the window's
// reads and writes, each of which answers a program asking for the file first.

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/file_window.h"
#include "platform/files_open_here.h"
#include "platform/posix/lease.h"
#include "platform/posix/open_beside_enumeration.h"
#include "platform/posix/page_cache.h"
#include "platform/posix/process_setup.h"
#include "platform/posix/write_room.h"

namespace platform {
namespace {

using posix::Answer;
using posix::Fd;
using posix::State;

// A file the user may write but not read is refused for want of the right to read, which is
// no reason to call it read-only.
Refusal RefusalOfDenied(const char* path) {
    const posix::Beside at = posix::WhereBesideEnumeration(path);
    const bool writable = faccessat(at.folder, at.name, W_OK, AT_EACCESS) == 0;
    const bool readable = faccessat(at.folder, at.name, R_OK, AT_EACCESS) == 0;
    return writable && !readable ? Refusal::NotReadable : Refusal::ReadOnly;
}

Refusal RefusalOfOpen(int error, const char* path) {
    switch (error) {
        case EWOULDBLOCK:
        case ETXTBSY:
            return Refusal::InUse;
        case EACCES:
            return RefusalOfDenied(path);
        case EPERM:
        case EROFS:
            return Refusal::ReadOnly;
        default:
            return Refusal::Unreachable;
    }
}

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
bool LooksWritableBeforeOpening(const char* path, LinkPolicy links, Refusal& refusal) {
    struct stat status {};
    if (links == LinkPolicy::Refuse) return true;
    if (stat(path, &status) == 0 && StatusAllowsWriting(status)) return true;
    refusal = S_ISREG(status.st_mode) ? Refusal::ReadOnly : Refusal::Unreachable;
    return false;
}

// What a write takes from a file that nothing gives back by itself: the set-user-id and
// set-group-id bits, which the system clears for a writer that may not set them, and a
// program's capabilities, which it removes on any write. Kept at the open on the opening
// thread, which has one file open at a time, and put back as they were at its close.
struct TakenByWrites {
    int fd = -1;
    mode_t mode = 0;
    unsigned char capabilities[XATTR_CAPS_SZ_3] = {};
    std::size_t capabilitiesSize = 0;
};
thread_local TakenByWrites taken;

constexpr const char* CapabilitiesName = "security.capability";
constexpr mode_t SetIds = S_ISUID | S_ISGID;

bool MayPutBackCapabilities() {
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    return syscall(SYS_capget, &header, data) == 0 &&
           (data[CAP_TO_INDEX(CAP_SETFCAP)].effective & CAP_TO_MASK(CAP_SETFCAP)) != 0;
}

// A decoded program without its capabilities would be broken: a file whose capabilities this
// process could not write back is left alone. A value too long to be capabilities the system
// would set is no form this process could write back exactly either. Capabilities act only on
// a file that may be run, so only such a file is asked for them: the question would cost a
// tenth of a job over many small files.
bool KeepsWhatWritesTake(int fd, const struct stat& status, TakenByWrites& kept) {
    kept.fd = fd;
    kept.mode = status.st_mode & 07777;
    if ((status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return true;
    const ssize_t size =
        fgetxattr(fd, CapabilitiesName, kept.capabilities, sizeof kept.capabilities);
    if (size < 0) return errno != ERANGE;
    kept.capabilitiesSize = static_cast<std::size_t>(size);
    return MayPutBackCapabilities();
}

// Only what the writes took is put back: capabilities set again meanwhile are not overwritten,
// and the bits not on a file whose mode was changed meanwhile.
void PutBackWhatWritesTook(int fd) {
    if (taken.fd != fd) return;
    taken.fd = -1;
    if (taken.capabilitiesSize > 0 && fgetxattr(fd, CapabilitiesName, nullptr, 0) < 0 &&
        errno == ENODATA) {
        fsetxattr(fd, CapabilitiesName, taken.capabilities, taken.capabilitiesSize, XATTR_CREATE);
    }
    struct stat now {};
    if ((taken.mode & SetIds) == 0 || fstat(fd, &now) != 0) return;
    const mode_t mode = now.st_mode & 07777;
    if (mode != taken.mode && (mode | (taken.mode & SetIds)) == taken.mode) fchmod(fd, taken.mode);
}

// An open refused because the file is leased: by another thread here, under another name?
Attempt WhoHolds(const char* path, LinkPolicy links) {
    struct stat status {};
    int found = links == LinkPolicy::Follow ? stat(path, &status) : lstat(path, &status);
    if (found != 0 || status.st_nlink <= 1) return Attempt::Refused;
    return open_here::IsClaimed(IdentityIn(status)) ? Attempt::OpenHere : Attempt::RefusedForNow;
}

// Linux 7.2 on opens only a regular file when asked to, in the one call: a FIFO or device put in
// the place of a listed file is then never opened. Elsewhere the open does not wait and the
// fstat right after it refuses such a file, with nothing read or written.
constexpr std::uint64_t OnlyRegular = std::uint64_t{1} << 32;
std::atomic<bool> onlyRegularRefused{false};

int OpenRegular(const char* path, int flags) {
    const posix::Beside at = posix::WhereBesideEnumeration(path);
    if (!onlyRegularRefused.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags) | OnlyRegular;
        const long fd = syscall(SYS_openat2, at.folder, at.name, &how, sizeof how);
        if (fd >= 0 || (errno != EINVAL && errno != ENOSYS && errno != EPERM)) {
            return static_cast<int>(fd);
        }
        // Some sandboxes refuse the call itself with EPERM: told apart by the plain open.
        if (errno != EPERM) onlyRegularRefused.store(true, std::memory_order_relaxed);
        const int plain = openat(at.folder, at.name, flags);
        if (plain >= 0) onlyRegularRefused.store(true, std::memory_order_relaxed);
        return plain;
    }
    return openat(at.folder, at.name, flags);
}

Attempt TryOpen(const char* path, LinkPolicy links, State& opened, Refusal& refusal) {
    int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (links == LinkPolicy::Refuse) flags |= O_NOFOLLOW;
    int fd = OpenRegular(path, flags);
    if (fd < 0) {
        const int error = errno;
        refusal = RefusalOfOpen(error, path);
        return error == EWOULDBLOCK ? WhoHolds(path, links) : Attempt::Refused;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !StatusAllowsWriting(status)) {
        refusal = S_ISREG(status.st_mode) ? Refusal::ReadOnly : Refusal::Unreachable;
        close(fd);
        return Attempt::Refused;
    }
    TakenByWrites kept;
    if (!KeepsWhatWritesTake(fd, status, kept)) {
        refusal = Refusal::CannotKeepCapabilities;
        close(fd);
        return Attempt::Refused;
    }
    if (!posix::WritesFit(fd, status)) {
        refusal = Refusal::NoRoom;
        close(fd);
        return Attempt::Refused;
    }
    opened.identity = IdentityIn(status);
    opened.length = static_cast<std::uint64_t>(status.st_size);
    opened.claimed = status.st_nlink > 1;
    if (opened.claimed && !open_here::Claim(opened.identity)) {
        refusal = Refusal::OpenHere;
        close(fd);
        return Attempt::OpenHere;
    }
    if (!posix::ClaimAsTheOnlyUser(fd, opened.leased, opened.breaksSeen, refusal)) {
        if (opened.claimed) open_here::Release(opened.identity);
        close(fd);
        return opened.claimed ? Attempt::RefusedForNow : Attempt::Refused;
    }
    opened.handle = fd;
    taken = kept;
    refusal = Refusal::None;
    return Attempt::Opened;
}

bool EndThroughWindow(State&) {
    return file_window::EndForGivingBack();
}

// Under a lease no one has asked for, no other process can have opened the file, let alone
// shortened it; otherwise its length is looked up again.
std::size_t BytesBeforeCurrentEnd(State& held, std::uint64_t offset, std::size_t count) {
    if (held.leased && !posix::AskedFor(held)) return count;
    struct stat now {};
    if (fstat(Fd(held), &now) != 0) return 0;
    const auto end = static_cast<std::uint64_t>(now.st_size);
    return offset < end ? static_cast<std::size_t>(std::min<std::uint64_t>(count, end - offset))
                        : 0;
}

bool WriteAll(int fd, std::uint64_t offset, const unsigned char* data, std::size_t count,
              std::size_t& done) {
    while (count > 0) {
        ssize_t written = pwrite(fd, data, count, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        done += static_cast<std::size_t>(written);
        count -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

}  // namespace

// Only where the folder's descriptor is at hand: it stands in for the file in the look at the
// room on its file system.
FileLook LookBeside(const char* path) {
    const posix::Beside at = posix::WhereBesideEnumeration(path);
    if (at.folder == AT_FDCWD) return {};
    struct stat status {};
    FileLook look;
    look.known = true;
    if (fstatat(at.folder, at.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        look.refusal = Refusal::Unreachable;
    } else if (!StatusAllowsWriting(status)) {
        look.refusal = S_ISREG(status.st_mode) ? Refusal::ReadOnly : Refusal::Unreachable;
    } else if (!posix::WritesFit(at.folder, status)) {
        look.refusal = Refusal::NoRoom;
    }
    look.length = static_cast<std::uint64_t>(status.st_size);
    look.identity = IdentityIn(status);
    return look;
}

Refusal ExclusiveFile::Open(const char* path, LinkPolicy links) {
    posix::PrepareProcess();
    Refusal refusal = Refusal::None;
    const open_here::Attempt last = open_here::OpenSettled([&] {
        return LooksWritableBeforeOpening(path, links, refusal)
                   ? TryOpen(path, links, state, refusal)
                   : Attempt::Refused;
    });
    if (last != Attempt::Opened) {
        state.claimed = false;
        return last == Attempt::OpenHere ? Refusal::OpenHere : refusal;
    }
    state.shared.letIn.store(false, std::memory_order_relaxed);
    posix::StartLooking(state);
    file_window::Start(*this);
    return Refusal::None;
}

bool LooksCached(const ExclusiveFile& file) {
    return posix::MostlyInPageCache(Fd(file.state), file.Length());
}

void ExclusiveFile::Join() {
    posix::StartLooking(state);
    file_window::Join(*this);
}

void ExclusiveFile::Leave() {
    file_window::Flush();
    posix::StopLooking(state);
}

// Closing ends the lease and the locks; ending the lease first would free the file no sooner
// and cost a system call per file, a tenth of a job over many small files.
bool ExclusiveFile::EndsForAskingProgram() {
    return posix::AnswerAskingProgram(
               state, state.shared.done.load(std::memory_order_relaxed), [](State& file) {
                   file.shared.endedEarly.store(true, std::memory_order_relaxed);
                   return true;
               }) != Answer::GoOn;
}

bool ExclusiveFile::Close() {
    file_window::Flush();
    const bool letIn = posix::LetInMeanwhile(state);
    if (!letIn) PutBackWhatWritesTook(Fd(state));
    if (state.claimed) open_here::Release(state.identity);
    posix::StopLooking(state);
    close(Fd(state));
    state.handle = Closed;
    state.leased = state.locked = state.askedFor = state.answered = state.claimed = false;
    return letIn;
}

// Never past the length at the open, so that a file another program keeps appending to cannot
// drag the transform, or a stop, along. A short read of a regular file is its end: asking
// again would only return 0.
bool file_window::ReadAt(ExclusiveFile& file, std::uint64_t offset, unsigned char* data,
                         std::size_t count, std::size_t& got) {
    const int fd = Fd(file.state);
    const std::uint64_t length = file.Length();
    count = offset < length
                ? static_cast<std::size_t>(std::min<std::uint64_t>(count, length - offset))
                : 0;
    got = 0;
    const Answer answer =
        posix::AnswerAskingProgram(file.state, file_window::DoneSoFar(), EndThroughWindow);
    if (answer == Answer::WriteNothing) return false;
    if (answer == Answer::GiveBack || count == 0) return true;
    for (;;) {
        ssize_t read = pread(fd, data, count, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR) continue;
        got = read < 0 ? 0 : static_cast<std::size_t>(read);
        return read >= 0;
    }
}

// Never past the file's current end: a file another program has shortened meanwhile is not
// grown back with stale bytes. What is cut off counts as a failed write, which ends the file's
// transform early. The look at the lease comes right before the write, so that a thread held
// anywhere before it is seen to have been.
bool file_window::WriteAt(ExclusiveFile& file, std::uint64_t offset, const unsigned char* data,
                          std::size_t count, std::size_t& written) {
    written = 0;
    const std::size_t fits = BytesBeforeCurrentEnd(file.state, offset, count);
    const Answer answer =
        posix::AnswerAskingProgram(file.state, file_window::DoneSoFar(), EndThroughWindow);
    if (answer == Answer::WriteNothing || (posix::HeldSinceLastLook() && posix::LetIn(file.state)))
        return false;
    if (answer == Answer::GiveBack) return true;
    if (!WriteAll(Fd(file.state), offset, data, fits, written)) {
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
            file.state.shared.outOfRoom.store(true, std::memory_order_relaxed);
        }
        return false;
    }
    return fits == count;
}

}  // namespace platform
