#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/file_window.h"
#include "platform/files_open_here.h"
#include "platform/posix/open_beside_enumeration.h"
#include "platform/posix/page_cache.h"
#include "platform/posix/process_setup.h"

namespace platform {
namespace {

using State = ExclusiveFile::State;

int Fd(const State& file) {
    return static_cast<int>(file.handle);
}

// What a pass may write, looked up once per pass and thread, not once per file: a tenth of a
// job over many small files would go to these calls.
struct WriteLimits {
    std::uint64_t pass = 0;
    std::uint64_t longestFile = 0;
    bool privileged = false;  // root may use the blocks a file system keeps back for it
    bool deviceKnown = false;
    dev_t device = 0;
    bool writesInPlace = false;
};

std::atomic<std::uint64_t> passes{1};
thread_local WriteLimits limits;

WriteLimits& CurrentLimits() {
    const std::uint64_t pass = passes.load(std::memory_order_relaxed);
    if (limits.pass == pass) return limits;
    rlimit longest{};
    limits = {
        .pass = pass,
        .longestFile = getrlimit(RLIMIT_FSIZE, &longest) == 0 && longest.rlim_cur != RLIM_INFINITY
                           ? static_cast<std::uint64_t>(longest.rlim_cur)
                           : UINT64_MAX,
        .privileged = geteuid() == 0};
    return limits;
}

// File systems that write every changed block to a new place, so that rewriting a file takes as
// much free space as the file, until the old blocks are let go.
constexpr unsigned long CopyOnWriteTypes[] = {
    0x9123683E,  // btrfs
    0x2FC12FC1,  // ZFS
    0xCA451A4E,  // bcachefs
    0x3434,      // NILFS
};

bool OverwritesInPlace(int fd, dev_t device) {
    WriteLimits& known = CurrentLimits();
    if (known.deviceKnown && known.device == device) return known.writesInPlace;
    struct statfs system {};
    const bool said = fstatfs(fd, &system) == 0;
    const auto type = static_cast<unsigned long>(system.f_type);
    known.writesInPlace =
        said && std::find(std::begin(CopyOnWriteTypes), std::end(CopyOnWriteTypes), type) ==
                    std::end(CopyOnWriteTypes);
    known.device = device;
    known.deviceKnown = true;
    return known.writesInPlace;
}

// The space the writes will take beyond what the file holds: the holes of a sparse file, which
// the key fills, or the whole file where nothing is overwritten in place (or the system cannot
// say whether it is).
std::uint64_t SpaceTheWritesTake(int fd, const struct stat& status) {
    const auto length = static_cast<std::uint64_t>(status.st_size);
    const auto held = static_cast<std::uint64_t>(status.st_blocks) * 512;
    if (length == 0) return 0;
    if (!OverwritesInPlace(fd, status.st_dev)) return length;
    return length > held ? length - held : 0;
}

// A write that fails halfway is given back, but one that can be seen not to fit is never begun.
// fd: the file, or the folder it is in.
bool WritesFit(int fd, const struct stat& status) {
    if (static_cast<std::uint64_t>(status.st_size) > CurrentLimits().longestFile) return false;
    const std::uint64_t needed = SpaceTheWritesTake(fd, status);
    if (needed == 0) return true;
    struct statvfs space {};
    if (fstatvfs(fd, &space) != 0) return true;
    const auto blocks = CurrentLimits().privileged ? space.f_bfree : space.f_bavail;
    return needed <= static_cast<std::uint64_t>(blocks) * space.f_frsize;
}

Refusal RefusalOfOpen(int error) {
    switch (error) {
        case EWOULDBLOCK:
        case ETXTBSY:
            return Refusal::InUse;
        case EACCES:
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

// An exclusive flock, for programs that respect locks, another Vespra among them, and a
// whole-file OFD lock, which the record locks that databases such as SQLite hold refuse.
bool Lock(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return flock(fd, LOCK_EX | LOCK_NB) == 0 && fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// A write lease is refused while any other process has the file open or mapped, which is what
// the share mode refuses on Windows. Only the file's owner may take one (root may take any): a
// file that is not the user's cannot be had alone, and under locks alone a file merely open
// elsewhere, such as a database's journal, would be changed under its program, so it is refused.
// Some file systems give no lease to anyone: there the locks at least refuse a file locked
// elsewhere, though not one merely open. Under the lease no other program can open the file, and
// so lock it, without Vespra being told first; the locks are taken then (see
// EndsForAskingProgram), which spares two system calls per file.
bool ClaimAsTheOnlyUser(int fd, bool& leased, std::uint64_t& breaksSeen, Refusal& refusal) {
    breaksSeen = posix::LeaseBreaksSoFar();
    leased = fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (leased) return true;
    const int error = errno;
    refusal = error == EACCES ? Refusal::NotYours : Refusal::InUse;
    if (error != EINVAL && error != ENOLCK) return false;
    return Lock(fd);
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
        refusal = RefusalOfOpen(errno);
        return errno == EWOULDBLOCK ? WhoHolds(path, links) : Attempt::Refused;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !StatusAllowsWriting(status)) {
        refusal = S_ISREG(status.st_mode) ? Refusal::ReadOnly : Refusal::Unreachable;
        close(fd);
        return Attempt::Refused;
    }
    if (!WritesFit(fd, status)) {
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
    if (!ClaimAsTheOnlyUser(fd, opened.leased, opened.breaksSeen, refusal)) {
        if (opened.claimed) open_here::Release(opened.identity);
        close(fd);
        return opened.claimed ? Attempt::RefusedForNow : Attempt::Refused;
    }
    opened.handle = fd;
    refusal = Refusal::None;
    return Attempt::Opened;
}

// The notice of a lease break does not say which file it is for: when there has been one since
// this file last looked, the file's own lease tells, since a lease being broken reads as the
// type it is being broken to.
// The guard is held.
bool AskedForGuarded(State& current) {
    if (!current.leased || current.askedFor) return current.askedFor;
    const std::uint64_t breaks = posix::LeaseBreaksSoFar();
    if (breaks == current.breaksSeen) return false;
    current.breaksSeen = breaks;
    current.askedFor = fcntl(Fd(current), F_GETLEASE) != F_WRLCK;
    return current.askedFor;
}

bool AskedFor(State& held) {
    if (!held.leased) return false;
    std::lock_guard guard(held.guard);
    return AskedForGuarded(held);
}

// What the file's own descriptor lists of its lease, one small read rather than the system's
// whole list. The lease is gone once the system has let another program in that writes, and
// made a read lease for one that only reads; until then it stays a write lease, or is listed as
// being broken. Where nothing can be read it is taken as held, as it was before this look.
bool LeaseTakenAway(int fd) {
    char name[48];
    std::snprintf(name, sizeof name, "/proc/self/fdinfo/%d", fd);
    const int info = open(name, O_RDONLY | O_CLOEXEC);
    if (info < 0) return false;
    char text[4096];
    const ssize_t got = read(info, text, sizeof text - 1);
    close(info);
    if (got <= 0) return false;
    const std::string_view listed(text, static_cast<std::size_t>(got));
    const std::size_t at = listed.find(" LEASE ");
    if (at == std::string_view::npos) return true;
    const std::string_view lease = listed.substr(at, listed.find('\n', at) - at);
    return lease.find(" BREAKING ") == std::string_view::npos &&
           lease.find(" WRITE ") == std::string_view::npos;
}

// A thread held between two looks at its file (stopped, frozen, starved of processor time) may
// run on before the notice of the break has been counted, on whichever thread the system gave
// it: a look held up this long asks the lease itself. The look costs a few microseconds, so
// after such a wait it never shows.
constexpr auto HeldLong = std::chrono::milliseconds(20);
thread_local std::chrono::steady_clock::time_point lastLook;

bool HeldSinceLastLook() {
    const auto now = std::chrono::steady_clock::now();
    const bool held = now - lastLook >= HeldLong;
    lastLook = now;
    return held;
}

// Once the system has let another program in, nothing more is written to the file, on any of
// its threads, nor given back: every write of ours would change what that program sees or
// writes. The file is left partly done.
// The guard is held.
bool LetInGuarded(State& current) {
    if (current.shared.letIn.load(std::memory_order_relaxed)) return true;
    const bool held = HeldSinceLastLook();
    if ((!AskedForGuarded(current) && !held) || !LeaseTakenAway(Fd(current))) return false;
    current.shared.letIn.store(true, std::memory_order_relaxed);
    current.shared.endedEarly.store(true, std::memory_order_relaxed);
    return true;
}

struct LeaseSeen {
    bool listed = false;     // the system lists the lease at all
    bool waitedFor = false;  // a program waits in its open meanwhile
};

// What the system lists of the lease on the file: its line, and below it, marked "->", the
// opens that wait for it.
LeaseSeen LookUpLease(const FileIdentity& identity) {
    char file[64];
    const auto device = static_cast<dev_t>(identity.device);
    std::snprintf(file, sizeof file, " %02x:%02x:%lu ", major(device), minor(device),
                  static_cast<unsigned long>(identity.index));
    LeaseSeen seen;
    FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return seen;
    char* line = nullptr;
    std::size_t capacity = 0;
    std::string leaseNumber;
    while (getline(&line, &capacity, locks) > 0) {
        const std::string text = line;
        const std::string number = text.substr(0, text.find(':') + 1);
        if (text.find("->") != std::string::npos) {
            seen.waitedFor = seen.waitedFor || (!leaseNumber.empty() && number == leaseNumber);
        } else if (text.find(" LEASE ") != std::string::npos &&
                   text.find(file) != std::string::npos) {
            leaseNumber = number;
            seen.listed = true;
        }
    }
    std::free(line);
    std::fclose(locks);
    return seen;
}

// The list is read in pieces while other processes take and drop locks, and a piece can then
// leave out a line: a lease the file still holds is looked for again before it is taken as gone.
LeaseSeen LookUpHeldLease(const FileIdentity& identity) {
    LeaseSeen seen = LookUpLease(identity);
    for (int again = 0; again < 20 && !seen.listed; ++again) seen = LookUpLease(identity);
    return seen;
}

// Another program that opens a leased file waits in its open until Vespra lets go, but only for
// the system's lease-break time. When less of the file is done than is left, giving back what
// was written is the quicker way to let it in, and it never sees the file half done; otherwise
// the file is finished, under the locks, so that a program the system lets in late is refused a
// lock or waits for it. A program that does not wait (an open with O_NONBLOCK, such as this
// process makes for a file's other names) has been refused already: the file is finished.
// The file's threads between them have written `done` bytes.
// end: ends the transform on every thread of the file; false, with nothing changed, while the
// transform is being given back already.
enum class Answer { GoOn, GiveBack, WriteNothing };

Answer AnswerAskingProgram(State& current, std::uint64_t done, bool (*end)(State&)) {
    if (!current.leased) return Answer::GoOn;
    std::lock_guard guard(current.guard);
    if (LetInGuarded(current)) return Answer::WriteNothing;
    if (current.answered || !AskedForGuarded(current)) return Answer::GoOn;
    current.answered = true;
    const std::uint64_t length = current.length;
    if (done < length - std::min(done, length) && LookUpHeldLease(current.identity).waitedFor &&
        end(current)) {
        return Answer::GiveBack;
    }
    current.locked = Lock(Fd(current));
    return Answer::GoOn;
}

bool EndThroughWindow(State&) {
    return file_window::EndForGivingBack();
}

// Another program got in before the close: one the writes stopped for, or one let in after the
// last write, which found the file whole, done or given back.
bool LetInMeanwhile(State& current) {
    if (current.shared.letIn.load(std::memory_order_relaxed)) return true;
    return AskedFor(current) && LeaseTakenAway(Fd(current));
}

// Under a lease no one has asked for, no other process can have opened the file, let alone
// shortened it; otherwise its length is looked up again.
std::size_t BytesBeforeCurrentEnd(State& held, std::uint64_t offset, std::size_t count) {
    if (held.leased && !AskedFor(held)) return count;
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
    } else if (!WritesFit(at.folder, status)) {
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
    HeldSinceLastLook();
    file_window::Start(*this);
    return Refusal::None;
}

void ForgetWriteLimits() {
    passes.fetch_add(1, std::memory_order_relaxed);
}

bool LooksCached(const ExclusiveFile& file) {
    return posix::MostlyInPageCache(Fd(file.state), file.Length());
}

void ExclusiveFile::Join() {
    HeldSinceLastLook();
    file_window::Join(*this);
}

void ExclusiveFile::Leave() {
    file_window::Flush();
}

// Closing ends the lease and the locks; ending the lease first would free the file no sooner
// and cost a system call per file, a tenth of a job over many small files.
bool ExclusiveFile::EndsForAskingProgram() {
    return AnswerAskingProgram(state, state.shared.done.load(std::memory_order_relaxed),
                               [](State& file) {
                                   file.shared.endedEarly.store(true, std::memory_order_relaxed);
                                   return true;
                               }) != Answer::GoOn;
}

bool ExclusiveFile::Close() {
    file_window::Flush();
    const bool letIn = LetInMeanwhile(state);
    if (state.claimed) open_here::Release(state.identity);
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
        AnswerAskingProgram(file.state, file_window::DoneSoFar(), EndThroughWindow);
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
// transform early.
bool file_window::WriteAt(ExclusiveFile& file, std::uint64_t offset, const unsigned char* data,
                          std::size_t count, std::size_t& written) {
    written = 0;
    const Answer answer =
        AnswerAskingProgram(file.state, file_window::DoneSoFar(), EndThroughWindow);
    if (answer == Answer::WriteNothing) return false;
    if (answer == Answer::GiveBack) return true;
    const std::size_t fits = BytesBeforeCurrentEnd(file.state, offset, count);
    if (!WriteAll(Fd(file.state), offset, data, fits, written)) {
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
            file.state.shared.outOfRoom.store(true, std::memory_order_relaxed);
        }
        return false;
    }
    return fits == count;
}

}  // namespace platform
