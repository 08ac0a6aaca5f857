#pragma once

// Every fixture operation that depends on the operating system, so that the same tests run
// against every back end of platform/. Failures to set a fixture up throw std::runtime_error;
// where the system cannot have what a step makes at all (Windows has no FIFOs, Wine makes no
// symbolic links), the step throws NotPossible instead, and the test is skipped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"

namespace fixture {

class NotPossible : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Runs a fixture step, or skips the test, with the reason, where the system cannot have it.
#define FIXTURE_OR_SKIP(...)                              \
    try {                                                 \
        __VA_ARGS__;                                      \
    } catch (const ::fixture::NotPossible& notPossible) { \
        GTEST_SKIP() << notPossible.what();               \
    }

// Runs a fixture step; false, with nothing made, where the system cannot have it.
inline bool PossibleHere(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const NotPossible&) {
        return false;
    }
}

// The longest path the system opens, in bytes: on Windows some 32,767, under Wine what Linux
// allows the path it maps to.
std::size_t LongestOpenablePath();

// A new, empty folder of its own under the system's temporary folder. It is removed with
// everything in it, however deep or protected, when the object goes.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// While the object lives, the records of files in work go to a temporary state folder of its
// own ($XDG_STATE_HOME, %LOCALAPPDATA%), never the user's; the one before is put back after.
class StateFolder {
  public:
    StateFolder();
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    // Where the records are: the state folder's own Vespra folder.
    std::string RecordFolder() const;

  private:
    TempFolder home_;
    bool hadBefore_ = false;
    std::string before_;
};

// No one may write the file any more, an administrator or root included: no write permission
// bits on POSIX, the read-only attribute on Windows.
void MakeReadOnly(const std::string& path);

void MakeSymbolicLink(const std::string& target, const std::string& link);
void MakeHardLink(const std::string& existing, const std::string& link);
void MakeFifo(const std::string& path);

// A file of `size` zero bytes for which no data is written, so that gigabytes cost nothing.
void MakeSparseFile(const std::string& path, std::uint64_t size);

// Writes and reads a file whose whole path may be longer than the system lets a path be:
// `parts` are the names of the folders below `base`, made as needed, then the file's. Where no
// path can be that long (Windows), writing throws NotPossible.
void WriteDeepFile(const std::string& base, const std::vector<std::string>& parts,
                   const Bytes& bytes);
Bytes ReadDeepFile(const std::string& base, const std::vector<std::string>& parts);

// Holds a file from another process until Release or destruction: an exclusive flock on
// POSIX (refused, like the open before it, while Vespra holds the file); on Windows an open that
// shares the file with readers only, so that it can still be read but not opened for writing.
class LockedElsewhere {
  public:
    explicit LockedElsewhere(const std::string& path);
    ~LockedElsewhere();
    LockedElsewhere(const LockedElsewhere&) = delete;
    LockedElsewhere& operator=(const LockedElsewhere&) = delete;

    void Release();

  private:
    std::intptr_t holder_ = -1;
    std::intptr_t releaseChannel_ = -1;
};

// The bodies below run where the fault holds, which may be another process: they report
// through their result, 0 for success, and through the files they leave. Each Run returns
// that result, or one of these; it throws NotPossible where the system never has the fault.
inline constexpr int NotEndedNormally = -1;
inline constexpr int NotPossibleHere = 77;

// In a process of its own, which the body may end with exit() while threads of its own run.
int RunInProcessOfItsOwn(const std::function<int()>& body);

// Writes to any file fail from file offset `offset` on.
int RunWithWritesFailingFrom(std::uint64_t offset, const std::function<int()>& body);

// `folder` cannot be listed, not even by an administrator or root.
int RunWithUnlistableFolder(const std::string& folder, const std::function<int()>& body);

// `folder` is the top of the file system. The body gets the top's path as a folder path, to
// which the separator and a name are appended: "" on POSIX, where the top is "/", a drive
// such as "P:" on Windows.
int RunWithFolderAsTop(const std::string& folder,
                       const std::function<int(const std::string& top)>& body);

#ifndef _WIN32
// The faults below are POSIX ones: the tests that use them are built on POSIX systems alone.

// How another process holds a file: merely open, mapped into its memory (the descriptor closed
// once mapped), or open under an fcntl write lock over the whole file.
enum class Hold { OpenForReading, OpenForWriting, Mapped, RecordLocked };

// Another process holds the file as `how` says until destruction.
class HeldElsewhere {
  public:
    HeldElsewhere(const std::string& path, Hold how);
    ~HeldElsewhere();
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  private:
    std::intptr_t holder_ = -1;
    std::intptr_t releaseChannel_ = -1;
};

// Runs SQL statements with the sqlite3 program and returns what it printed.
std::string RunSqlite(const std::string& database, const std::string& statements);

// The sqlite3 program in the middle of a transaction on the database: the statements have run
// but are not committed, and SQLite holds its fcntl record locks, until Commit or destruction,
// which rolls the transaction back.
class SqliteTransaction {
  public:
    SqliteTransaction(const std::string& database, const std::string& statements);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void Commit();

  private:
    void End(const std::string& lastWords);

    std::intptr_t program_ = -1;
    std::intptr_t input_ = -1;
};

// Another process that runs `act` once, when asked. Unasked, it ends without acting when the
// object goes; asked, the destructor waits until it is done.
class ActsElsewhere {
  public:
    explicit ActsElsewhere(const std::function<void()>& act);
    ~ActsElsewhere();
    ActsElsewhere(const ActsElsewhere&) = delete;
    ActsElsewhere& operator=(const ActsElsewhere&) = delete;

    // Asks it to act: true when it has done so within the patience given, though it carries on
    // regardless. May be called from a process the test has started since.
    bool Act(int patienceMilliseconds);
    // The same in two steps: Ask returns at once, Done waits for the act as Act does.
    void Ask();
    bool Done(int patienceMilliseconds);

  private:
    std::intptr_t actor_ = -1;
    std::intptr_t request_ = -1;
    std::intptr_t answer_ = -1;
};

// While the object lives, the system lets another program into a leased file `seconds` after it
// asked; the time it had is put back when the object goes, and another object waits till then. A
// lease break keeps the time it was begun with, so the object need live only until the other
// program has asked. Throws NotPossible where the time cannot be set.
class LeaseBreakTime {
  public:
    explicit LeaseBreakTime(int seconds);
    ~LeaseBreakTime();
    LeaseBreakTime(const LeaseBreakTime&) = delete;
    LeaseBreakTime& operator=(const LeaseBreakTime&) = delete;

  private:
    std::intptr_t turn_ = -1;
    std::string before_;
};

// While the object lives, no LeaseBreakTime in another test process changes the time: for a
// case whose other program must be kept waiting as long as the system normally lets it.
class LeaseBreakTimeKept {
  public:
    LeaseBreakTimeKept();
    ~LeaseBreakTimeKept();
    LeaseBreakTimeKept(const LeaseBreakTimeKept&) = delete;
    LeaseBreakTimeKept& operator=(const LeaseBreakTimeKept&) = delete;

  private:
    std::intptr_t turn_ = -1;
};

// Whether the system lists a lease on the file that it is breaking, and whether an open waits
// for it.
struct LeaseState {
    bool breaking = false;
    bool waitedFor = false;
};
LeaseState LeaseOn(const std::string& path);
// Asks the other process, whose act opens the file this process holds a lease on, and waits, up
// to the guard's time, until its open is listed as waiting for the lease and this process has
// counted the notice of the break: from then on a look at the lease finds the file asked for.
bool AskedAndWaitingForLease(ActsElsewhere& opener, const std::string& path,
                             int guardSeconds = 120);

// The body runs in another process in which `folder` is a file system of its own, empty and of
// `bytes` bytes, which goes with the process.
int RunOnSmallFileSystem(const std::string& folder, std::uint64_t bytes,
                         const std::function<int()>& body);

// The body runs in another process in which `mountPoint` shows the folder `source` once more,
// as `mount --bind` makes it.
int RunWithBindMount(const std::string& source, const std::string& mountPoint,
                     const std::function<int()>& body);

// Writes a file in `folder` until its file system has no block left.
void FillFileSystem(const std::string& folder);

// Sets the longest file process `pid` may write, as `prlimit` does from outside it.
void LimitFileSizeOf(int pid, std::uint64_t bytes);

// The body runs in another process as an unprivileged user who owns none of the test's files,
// once `folder` and everything in it may be read and written by everyone.
int RunAsAnotherUser(const std::string& folder, const std::function<int()>& body);
#endif

}  // namespace fixture
