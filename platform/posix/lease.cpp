#include "platform/posix/lease.h"

// The lease: taken at the open (or the locks, where there is none), a break noticed from the
// count of break notices and the file's own lease, a program asking for the file answered, and
// whether the system let it in, looked at again by a thread that has been held.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/posix/proc_locks.h"
#include "platform/posix/process_setup.h"

namespace platform {
namespace {

using posix::Fd;
using posix::State;

// An exclusive flock, for programs that respect locks, another Vespra among them, and a
// whole-file OFD lock, which the record locks that databases such as SQLite hold refuse.
bool Lock(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return flock(fd, LOCK_EX | LOCK_NB) == 0 && fcntl(fd, F_OFD_SETLK, &whole) == 0;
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
// it, and a hold that begins in a look, as one often ends a call to the system, takes effect
// only after it: a thread held since its last look asks the lease itself, and once more right
// before it writes. The look costs a few microseconds, so after such a wait it never shows.
constexpr auto HeldLong = std::chrono::milliseconds(20);
thread_local std::chrono::steady_clock::time_point lastLook;
// The file this thread works on, for the look before a change through a mapping.
thread_local State* lookedAt = nullptr;

// Once the system has let another program in, nothing more is written to the file, on any of
// its threads, nor given back: every write of ours would change what that program sees or
// writes. The file is left partly done.
// The guard is held.
bool LetInGuarded(State& current) {
    if (current.shared.letIn.load(std::memory_order_relaxed)) return true;
    const auto now = std::chrono::steady_clock::now();
    const bool held = now - lastLook >= HeldLong;
    lastLook = now;
    if (!AskedForGuarded(current) && !held) return false;
    while (!LeaseTakenAway(Fd(current))) {
        // Held during the look itself: it looks again.
        if (!posix::HeldSinceLastLook()) return false;
        lastLook = std::chrono::steady_clock::now();
    }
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
    const std::string file = posix::ListedName(identity);
    LeaseSeen seen;
    std::string leaseNumber;
    for (const posix::ListedLock& lock : posix::ListedLocks()) {
        if (lock.waiting) {
            seen.waitedFor = seen.waitedFor || (!leaseNumber.empty() && lock.number == leaseNumber);
        } else if (lock.kind == "LEASE" && lock.file == file) {
            leaseNumber = lock.number;
            seen.listed = true;
        }
    }
    return seen;
}

// The list is read in pieces while other processes take and drop locks, and a piece can then
// leave out a line: a lease the file still holds is looked for again before it is taken as gone.
LeaseSeen LookUpHeldLease(const FileIdentity& identity) {
    LeaseSeen seen = LookUpLease(identity);
    for (int again = 0; again < 20 && !seen.listed; ++again) seen = LookUpLease(identity);
    return seen;
}

}  // namespace

// A write lease is refused while any other process has the file open or mapped, which is what
// the share mode refuses on Windows. Only the file's owner may take one (root may take any): a
// file that is not the user's cannot be had alone, and under locks alone a file merely open
// elsewhere, such as a database's journal, would be changed under its program, so it is refused.
// Some file systems give no lease to anyone: there the locks at least refuse a file locked
// elsewhere, though not one merely open. Under the lease no other program can open the file, and
// so lock it, without Vespra being told first; the locks are taken then (see
// AnswerAskingProgram), which spares two system calls per file.
bool posix::ClaimAsTheOnlyUser(int fd, bool& leased, std::uint64_t& breaksSeen, Refusal& refusal) {
    breaksSeen = LeaseBreaksSoFar();
    leased = fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (leased) return true;
    const int error = errno;
    refusal = error == EACCES ? Refusal::NotYours : Refusal::InUse;
    if (error != EINVAL && error != ENOLCK) return false;
    return Lock(fd);
}

void posix::StartLooking(State& file) {
    lastLook = std::chrono::steady_clock::now();
    lookedAt = &file;
}

void posix::StopLooking(const State& file) {
    if (lookedAt == &file) lookedAt = nullptr;
}

bool posix::AskedFor(State& held) {
    if (!held.leased) return false;
    std::lock_guard guard(held.guard);
    return AskedForGuarded(held);
}

bool posix::LetIn(State& current) {
    if (!current.leased) return false;
    std::lock_guard guard(current.guard);
    return LetInGuarded(current);
}

bool posix::HeldSinceLastLook() {
    return std::chrono::steady_clock::now() - lastLook >= HeldLong;
}

bool posix::LetInAfterHold() {
    return lookedAt != nullptr && HeldSinceLastLook() && LetIn(*lookedAt);
}

bool posix::LetInMeanwhile(State& current) {
    if (current.shared.letIn.load(std::memory_order_relaxed)) return true;
    return AskedFor(current) && LeaseTakenAway(Fd(current));
}

// Another program that opens a leased file waits in its open until Vespra lets go, but only for
// the system's lease-break time. When less of the file is done than is left, giving back what
// was written is the quicker way to let it in, and it never sees the file half done; otherwise
// the file is finished, under the locks, so that a program the system lets in late is refused a
// lock or waits for it. A program that does not wait (an open with O_NONBLOCK, such as this
// process makes for a file's other names) has been refused already: the file is finished.
posix::Answer posix::AnswerAskingProgram(State& current, std::uint64_t done, bool (*end)(State&)) {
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

}  // namespace platform
