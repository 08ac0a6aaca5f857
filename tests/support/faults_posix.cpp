#include "faults.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/posix/process_setup.h"

namespace fixture {
namespace {

// The text comes from errno as it is at this moment, so it describes the latest system call that
// set it.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Declared ahead because this and RemoveEntriesOf call each other, going one folder deeper each
// time.
void RemoveEntry(int parent, const char* name);

// Takes over the descriptor: closedir closes it together with the listing, and it is closed by
// hand when no listing could be made from it.
void RemoveEntriesOf(int folder) {
    DIR* listing = fdopendir(folder);
    if (listing == nullptr) {
        close(folder);
        return;
    }
    // The names are gathered first, so that nothing is removed from the folder while readdir is
    // still walking it.
    std::vector<std::string> names;
    while (const dirent* found = readdir(listing)) {
        if (std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0)
            names.emplace_back(found->d_name);
    }
    // The listing has to stay open until here, since its descriptor is what the names are relative
    // to.
    for (const auto& name : names) RemoveEntry(dirfd(listing), name.c_str());
    closedir(listing);
}

// Relative to its folder, so that paths longer than the system allows are removed too.
void RemoveEntry(int parent, const char* name) {
    struct stat status {};
    if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(status.st_mode)) {
        unlinkat(parent, name, 0);
        return;
    }
    // The rights a test took from the folder, given back; where that fails, so does the removal.
    [[maybe_unused]] const int given_back = fchmodat(parent, name, 0700, 0);
    int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) RemoveEntriesOf(folder);
    unlinkat(parent, name, AT_REMOVEDIR);
}

// The caller owns the descriptor returned. With `make`, a folder that exists already is used as it
// is.
int OpenFolderAt(int parent, const std::string& name, bool make) {
    if (make && mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) Fail("mkdir " + name);
    int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) Fail("open folder " + name);
    return folder;
}

// The file descriptor of the last part, opened with `flags`, after the folders before it.
int OpenDeep(const std::string& base, const std::vector<std::string>& parts, int flags) {
    int folder = OpenFolderAt(AT_FDCWD, base, false);
    // Missing folders are made only when the file itself may be created, so a read never leaves
    // folders behind.
    bool writing = (flags & O_CREAT) != 0;
    // For the parts a, b, c this opens a below the base and b below a, and leaves c to the openat
    // after the loop. The system is given one name at a time, so the length of the whole path does
    // not matter. `parts` must not be empty.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        int next = OpenFolderAt(folder, parts[i], writing);
        close(folder);
        folder = next;
    }
    int file = openat(folder, parts.back().c_str(), flags | O_CLOEXEC, 0644);
    close(folder);
    if (file < 0) Fail("open " + parts.back());
    return file;
}

// A signal may interrupt the wait, which then starts again. `status` is the raw value, to be read
// with WIFEXITED and its relatives.
void WaitFor(pid_t child, int& status) {
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) Fail("waitpid");
    }
}

// The body runs in a child process, after `prepare` has set the fault up there.
int RunInChild(const std::function<bool()>& prepare, const std::function<int()>& body) {
    pid_t child = fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
        // Stays the result when `prepare` answers false, which tells the caller that the fault
        // cannot be set up, rather than that the body failed.
        int result = NotPossibleHere;
        try {
            if (prepare()) result = body();
        } catch (...) {
            result = 125;  // a fixture step failed in the child
        }
        // Not exit or return: the child has copies of the parent's objects and unwritten output,
        // and must neither destroy the first nor flush the second.
        _exit(result);
    }
    int status = 0;
    WaitFor(child, status);
    // An exit status keeps the low eight bits, so a body that returns 256 is seen as 0. A child
    // ended by a signal gives NotEndedNormally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : NotEndedNormally;
}

// Root reads any folder whatever its mode; without these two capabilities it is held to the
// mode like everyone else.
bool WithoutPermissionOverride() {
    // This version of the call passes the capabilities as two sets of 32 bits, hence the array of
    // two. Process number 0 means the caller.
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct data[2]{};
    // The present sets are read first, so that the capabilities not named below stay as they were.
    if (syscall(SYS_capget, &header, data) != 0) return false;
    // The two are numbers 1 and 2, so the mask is 2 | 4 = 6 and both bits lie in the first set.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return syscall(SYS_capset, &header, data) == 0;
}

// Shows whether the fault has really taken effect, which the success of the calls that set it up
// does not prove.
bool CannotList(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return true;
    closedir(listing);
    return false;
}

// Closing the channel ends the holder's read, and it exits. Waiting first would never return. A
// holder of -1 is passed over, so a second call does nothing.
void StopHolder(std::intptr_t& holder, std::intptr_t& releaseChannel) {
    if (holder < 0) return;
    close(static_cast<int>(releaseChannel));
    int status = 0;
    WaitFor(static_cast<pid_t>(holder), status);
    holder = releaseChannel = -1;
}

// Another process runs `hold`, answers whether it succeeded, and keeps what it holds until
// its release channel closes. The process, with the channel's writing end, or -1 when `hold`
// failed.
std::intptr_t StartHolder(const std::function<bool()>& hold, std::intptr_t& releaseChannel) {
    // `ready` carries the one-byte answer. Nothing is ever written to `release`: its closing is
    // the message.
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) Fail("pipe");
    pid_t child = fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
        close(ready[0]);
        // As long as the holder itself had this writing end open, its read below would never come
        // to an end.
        close(release[1]);
        char held = hold() ? 'y' : 'n';
        if (write(ready[1], &held, 1) == 1) {
            char ignored = 0;
            while (read(release[0], &ignored, 1) < 0 && errno == EINTR) {
            }
        }
        // Exiting is what lets go: the system drops the process's locks, mappings and open files.
        _exit(0);
    }
    // With the parent's copy closed, a holder that dies without answering ends the read below
    // instead of leaving it waiting.
    close(ready[1]);
    close(release[0]);
    char held = 'n';
    bool answered = read(ready[0], &held, 1) == 1;
    close(ready[0]);
    std::intptr_t holder = child;
    releaseChannel = release[1];
    // StopHolder reaps the process and sets `holder` to -1, which is then the value returned.
    if (!answered || held != 'y') StopHolder(holder, releaseChannel);
    return holder;
}

}  // namespace

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vespra-test-XXXXXX";
    // mkdtemp writes the name it chose over the six X's, so `pattern` is the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    RemoveEntry(AT_FDCWD, path_.c_str());
}

StateFolder::StateFolder() {
    const char* before = std::getenv("XDG_STATE_HOME");
    hadBefore_ = before != nullptr;
    // Copied before setenv, which may overwrite the text that getenv points to.
    if (hadBefore_) before_ = before;
    setenv("XDG_STATE_HOME", home_.Path().c_str(), 1);
}

StateFolder::~StateFolder() {
    // A variable that was not set is removed again rather than left empty. This runs before home_
    // is destroyed, so the variable never names a folder that is gone.
    if (hadBefore_) {
        setenv("XDG_STATE_HOME", before_.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
}

// Gives the path only; the folder is not made here.
std::string StateFolder::RecordFolder() const {
    return home_.Path() + "/vespra";
}

std::size_t LongestOpenablePath() {
    // PATH_MAX counts the terminating null as well: where it is 4096, a path of 4095 bytes is the
    // longest.
    return PATH_MAX - 1;
}

// Takes the write permission from the owner too, though root can still write to the file.
void MakeReadOnly(const std::string& path) {
    if (chmod(path.c_str(), 0444) != 0) Fail("chmod " + path);
}

// The target is stored as given and need not exist; a relative one is resolved from the folder of
// the link.
void MakeSymbolicLink(const std::string& target, const std::string& link) {
    if (symlink(target.c_str(), link.c_str()) != 0) Fail("symlink " + link);
}

void MakeHardLink(const std::string& existing, const std::string& link) {
    // The colons are needed because the parameter `link` hides the function of that name.
    if (::link(existing.c_str(), link.c_str()) != 0) Fail("link " + link);
}

void MakeFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0644) != 0) Fail("mkfifo " + path);
}

// Extending with ftruncate writes no data: the file has its full size and reads as zeros, but
// takes up hardly any space.
void MakeSparseFile(const std::string& path, std::uint64_t size) {
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) Fail("create " + path);
    int result = ftruncate(file, static_cast<off_t>(size));
    close(file);
    if (result != 0) Fail("ftruncate " + path);
}

void WriteDeepFile(const std::string& base, const std::vector<std::string>& parts,
                   const Bytes& bytes) {
    int file = OpenDeep(base, parts, O_WRONLY | O_CREAT | O_TRUNC);
    // One write must take all the bytes; a shorter one counts as a failure.
    bool complete = write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(file);
    if (!complete) Fail("write " + parts.back());
}

Bytes ReadDeepFile(const std::string& base, const std::vector<std::string>& parts) {
    int file = OpenDeep(base, parts, O_RDONLY);
    Bytes bytes;
    unsigned char chunk[4096];
    ssize_t got = 0;
    // Ends at 0 for the end of the file or below 0 for an error; the two are told apart after the
    // file is closed.
    while ((got = read(file, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    close(file);
    if (got < 0) Fail("read " + parts.back());
    return bytes;
}

LockedElsewhere::LockedElsewhere(const std::string& path) {
    // Without waiting: on a file Vespra holds, an open that waits would wait for the system
    // to take the file from it, which takes most of a minute.
    auto lock = [&path] {
        // Left open, because the lock lasts as long as this descriptor and goes when the holder
        // exits.
        int file = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        return file >= 0 && flock(file, LOCK_EX | LOCK_NB) == 0;
    };
    holder_ = StartHolder(lock, releaseChannel_);
    if (holder_ < 0) throw std::runtime_error("cannot lock " + path + " from another process");
}

LockedElsewhere::~LockedElsewhere() {
    Release();
}

// May be called before the destructor, which then finds holder_ at -1 and does nothing.
void LockedElsewhere::Release() {
    StopHolder(holder_, releaseChannel_);
}

// With an offset of 100, a write of 20 bytes at 90 stores 10 and the next one fails. The system
// also sends SIGXFSZ, which ends a process that neither ignores nor handles it, and the result is
// then NotEndedNormally.
int RunWithWritesFailingFrom(std::uint64_t offset, const std::function<int()>& body) {
    auto limitWrites = [offset] {
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        // The hard limit is left alone; an offset above it makes setrlimit fail, unless the
        // process is privileged, and the body is not run.
        limit.rlim_cur = static_cast<rlim_t>(offset);
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    return RunInChild(limitWrites, body);
}

int RunWithUnlistableFolder(const std::string& folder, const std::function<int()>& body) {
    // Changed before the fork, while the capabilities are given up in the child alone, so the
    // parent keeps its rights.
    if (chmod(folder.c_str(), 0) != 0) Fail("chmod " + folder);
    int result =
        RunInChild([&folder] { return WithoutPermissionOverride() && CannotList(folder); }, body);
    // The mode is 0700 afterwards whatever it was before.
    chmod(folder.c_str(), 0700);
    return result;
}

int RunWithFolderAsTop(const std::string& folder,
                       const std::function<int(const std::string& top)>& body) {
    // chroot does not move the working directory, which would stay outside the new top without the
    // chdir. Where chroot is refused, the result is NotPossibleHere.
    auto enterFolder = [&folder] { return chroot(folder.c_str()) == 0 && chdir("/") == 0; };
    return RunInChild(enterFolder, [&body] { return body(""); });
}

namespace {

// Runs in the holder process. The descriptor is left open in the other cases, since closing it
// would end the hold.
bool HoldAs(const std::string& path, Hold how) {
    int file = open(path.c_str(), how == Hold::OpenForReading ? O_RDONLY : O_RDWR);
    if (file < 0) return false;
    // A mapping outlives its descriptor, so after the close the file is held by the mapping alone.
    // An empty file cannot be mapped and gives false.
    if (how == Hold::Mapped) {
        struct stat status {};
        void* mapped = fstat(file, &status) == 0
                           ? mmap(nullptr, static_cast<std::size_t>(status.st_size),
                                  PROT_READ | PROT_WRITE, MAP_SHARED, file, 0)
                           : MAP_FAILED;
        close(file);
        return mapped != MAP_FAILED;
    }
    if (how == Hold::RecordLocked) {
        // The start and length of zero cover the whole file, however far it grows. Such a lock
        // belongs to the process and is not inherited over a fork, so the holder must take it
        // itself.
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        return fcntl(file, F_SETLK, &whole) == 0;
    }
    return true;
}

// The sqlite3 program on the database, its input and output through pipes that no other
// program started later inherits.
pid_t StartSqlite(const std::string& database, const char* statements, int& input, int& output) {
    // With statements, sqlite3 runs them and exits. With a null pointer the argument list ends
    // early, and it reads statements from its input until that closes.
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) Fail("pipe");
    pid_t program = fork();
    if (program < 0) Fail("fork");
    if (program == 0) {
        // The copies made by dup2 stay open in the new program, while the four originals close as
        // it starts.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execlp("sqlite3", "sqlite3", "-batch", database.c_str(), statements,
               static_cast<char*>(nullptr));
        // Reached only when sqlite3 could not be started; RunSqlite reports it like other
        // failures.
        _exit(127);
    }
    close(in[0]);
    // With this end open here, a read of the output would never reach its end.
    close(out[1]);
    input = in[1];
    output = out[0];
    return program;
}

// Reads byte by byte, so that nothing beyond the line is taken from the pipe. When the output ends
// early, what came so far is returned.
std::string ReadLine(int from) {
    std::string line;
    char next = 0;
    while (read(from, &next, 1) == 1 && next != '\n') line += next;
    return line;
}

void WriteAllTo(int to, const std::string& text) {
    if (write(to, text.data(), text.size()) != static_cast<ssize_t>(text.size())) Fail("write");
}

int OpenEntryToEveryone(const char* path, const struct stat* status, int type, FTW*) {
    // Folders need the execute bits to be entered. Symbolic links are left out, because chmod
    // would change what they lead to.
    if (type == FTW_D || type == FTW_F) chmod(path, S_ISDIR(status->st_mode) ? 0777 : 0666);
    return 0;
}

constexpr uid_t Nobody = 65534;

}  // namespace

HeldElsewhere::HeldElsewhere(const std::string& path, Hold how) {
    holder_ = StartHolder([&] { return HoldAs(path, how); }, releaseChannel_);
    if (holder_ < 0) throw std::runtime_error("cannot hold " + path + " from another process");
}

HeldElsewhere::~HeldElsewhere() {
    StopHolder(holder_, releaseChannel_);
}

std::string RunSqlite(const std::string& database, const std::string& statements) {
    int input = -1;
    int output = -1;
    pid_t program = StartSqlite(database, statements.c_str(), input, output);
    // Nothing is to be sent, as the statements went along on the command line.
    close(input);
    std::string printed;
    char chunk[256];
    ssize_t got = 0;
    while ((got = read(output, chunk, sizeof chunk)) > 0) printed.append(chunk, got);
    close(output);
    int status = 0;
    WaitFor(program, status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("sqlite3 failed on " + database + ": " + printed);
    }
    return printed;
}

SqliteTransaction::SqliteTransaction(const std::string& database, const std::string& statements) {
    int input = -1;
    int output = -1;
    program_ = StartSqlite(database, nullptr, input, output);
    input_ = input;
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first change. The SELECT
    // prints its line after the statements before it, which must print nothing themselves, as the
    // first line of output is the one compared.
    WriteAllTo(input, "BEGIN IMMEDIATE;\n" + statements + "\nSELECT 'ready';\n");
    bool ready = ReadLine(output) == "ready";
    close(output);
    if (!ready) {
        // A constructor that throws gets no destructor call, so the program is ended here. The
        // same holds for the turn in LeaseBreakTime.
        End("");
        throw std::runtime_error("cannot open a transaction on " + database + " with sqlite3");
    }
}

SqliteTransaction::~SqliteTransaction() {
    End("");
}

// Returns after sqlite3 has exited, so the database is no longer open there.
void SqliteTransaction::Commit() {
    End("COMMIT;\n");
}

// sqlite3 exits when its input closes, and a transaction still open is rolled back. After the
// first call program_ is -1, so the destructor does nothing after a Commit.
void SqliteTransaction::End(const std::string& lastWords) {
    if (program_ < 0) return;
    if (!lastWords.empty()) WriteAllTo(static_cast<int>(input_), lastWords);
    close(static_cast<int>(input_));
    int status = 0;
    WaitFor(static_cast<pid_t>(program_), status);
    program_ = input_ = -1;
}

// The process is forked now and waits, so `act` works on the memory as it was at construction and
// sees no later change. It acts once at most.
ActsElsewhere::ActsElsewhere(const std::function<void()>& act) {
    int request[2];
    int answer[2];
    if (pipe(request) != 0 || pipe(answer) != 0) Fail("pipe");
    pid_t child = fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
        close(request[1]);
        close(answer[0]);
        char asked = 0;
        ssize_t got = 0;
        while ((got = read(request[0], &asked, 1)) < 0 && errno == EINTR) {
        }
        // An end of input instead of a byte means that the object was destroyed unasked, and `act`
        // is not run.
        if (got == 1) {
            act();
            if (write(answer[1], &asked, 1) != 1) _exit(1);
        }
        _exit(0);
    }
    close(request[0]);
    close(answer[1]);
    actor_ = child;
    request_ = request[1];
    answer_ = answer[0];
}

ActsElsewhere::~ActsElsewhere() {
    // Lets a process that was never asked exit. One that is still acting is waited for, however
    // long it takes.
    close(static_cast<int>(request_));
    close(static_cast<int>(answer_));
    int status = 0;
    WaitFor(static_cast<pid_t>(actor_), status);
}

bool ActsElsewhere::Act(int patienceMilliseconds) {
    Ask();
    return Done(patienceMilliseconds);
}

// Returns without waiting, so that the caller can do something while the other process acts; Done
// then asks for the outcome.
void ActsElsewhere::Ask() {
    char asked = 'a';
    if (write(static_cast<int>(request_), &asked, 1) != 1) Fail("ask the other process");
}

bool ActsElsewhere::Done(int patienceMilliseconds) {
    char asked = 'a';
    pollfd answer{.fd = static_cast<int>(answer_), .events = POLLIN, .revents = 0};
    int ready = 0;
    // A negative patience waits without limit, and an interrupted wait starts again with the full
    // time. False means no answer yet, or a process that ended without one; after a timeout Done
    // may be called again.
    while ((ready = poll(&answer, 1, patienceMilliseconds)) < 0 && errno == EINTR) {
    }
    return ready == 1 && read(static_cast<int>(answer_), &asked, 1) == 1;
}

int RunAsAnotherUser(const std::string& folder, const std::function<int()>& body) {
    if (nftw(folder.c_str(), OpenEntryToEveryone, 16, FTW_PHYS) != 0) Fail("chmod " + folder);
    // The user keeps the records of its jobs in a state folder of its own, as every user does.
    const std::string state = folder + "/.state";
    auto becomeNobody = [&state] {
        return getuid() == 0 && setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 &&
               setuid(Nobody) == 0 && setenv("XDG_STATE_HOME", state.c_str(), 1) == 0;
    };
    return RunInChild(becomeNobody, body);
}

namespace {

constexpr const char* LeaseBreakSeconds = "/proc/sys/fs/lease-break-time";

// The setting is the whole system's: test processes take turns by a lock on this file, those
// that change the time alone, those that need it as it is together.
std::intptr_t TakeLeaseBreakTurn(int how) {
    const int turn =
        open("/tmp/vespra-test-lease-break-time.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Waits until the turn is free. The lock lasts as long as the descriptor, so closing it ends
    // the turn.
    if (turn < 0 || flock(turn, how) != 0) Fail("lock the lease-break time");
    return turn;
}

}  // namespace

LeaseBreakTimeKept::LeaseBreakTimeKept() : turn_(TakeLeaseBreakTurn(LOCK_SH)) {}

LeaseBreakTimeKept::~LeaseBreakTimeKept() {
    close(static_cast<int>(turn_));
}

LeaseBreakTime::LeaseBreakTime(int seconds) {
    turn_ = TakeLeaseBreakTurn(LOCK_EX);
    // Read after the turn is taken, as it could otherwise be the temporary value of another test.
    std::ifstream(LeaseBreakSeconds) >> before_;
    std::ofstream setting(LeaseBreakSeconds);
    // The endl flushes, so that a refused write shows in `setting` before it is checked.
    setting << seconds << std::endl;
    if (before_.empty() || !setting) {
        close(static_cast<int>(turn_));
        throw NotPossible("the lease-break time cannot be set here");
    }
}

LeaseBreakTime::~LeaseBreakTime() {
    // Restored before the turn is given up, or the next process could take the changed time for
    // the original.
    std::ofstream(LeaseBreakSeconds) << before_ << std::endl;
    close(static_cast<int>(turn_));
}

LeaseState LeaseOn(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) Fail("stat " + path);
    char file[64];
    // Built as the lock table prints it: device 8:1 and inode 42 give " 08:01:42 ". The spaces
    // keep inode 42 from matching 420 or 142.
    std::snprintf(file, sizeof file, " %02x:%02x:%lu ", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long>(status.st_ino));
    std::ifstream locks("/proc/locks");
    LeaseState state;
    std::string leaseNumber;
    for (std::string line; std::getline(locks, line);) {
        // Keeps the colon, as in "7:". A waiting entry has an arrow and bears the number of the
        // lock it waits for.
        const std::string number = line.substr(0, line.find(':') + 1);
        if (line.find("->") != std::string::npos) {
            // The waiting entries follow their lock in the table, so leaseNumber is known by the
            // time they are read.
            state.waitedFor = state.waitedFor || (!leaseNumber.empty() && number == leaseNumber);
        } else if (line.find(" LEASE ") != std::string::npos &&
                   (line + " ").find(file) != std::string::npos) {
            leaseNumber = number;
            state.breaking = line.find("BREAKING") != std::string::npos;
        }
    }
    return state;
}

bool AskedAndWaitingForLease(ActsElsewhere& opener, const std::string& path, int guardSeconds) {
    const std::uint64_t noticesBefore = platform::posix::LeaseBreaksSoFar();
    opener.Ask();
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    while (!LeaseOn(path).waitedFor || platform::posix::LeaseBreaksSoFar() == noticesBefore) {
        if (std::chrono::steady_clock::now() > guard) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Nothing is set up; what the body changes in its process, or a crash, stays away from the tests.
int RunInProcessOfItsOwn(const std::function<int()>& body) {
    return RunInChild([] { return true; }, body);
}

int RunOnSmallFileSystem(const std::string& folder, std::uint64_t bytes,
                         const std::function<int()>& body) {
    auto mountOwn = [&folder, bytes] {
        const std::string size = "size=" + std::to_string(bytes);
        // The child gets a mount table of its own, made private so that the new mount does not
        // spread to the system's. It disappears with the child, so nothing is unmounted. Without
        // the right to do this, the result is NotPossibleHere.
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("vespra-test", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
    };
    return RunInChild(mountOwn, body);
}

int RunWithBindMount(const std::string& source, const std::string& mountPoint,
                     const std::function<int()>& body) {
    // The same steps as in RunOnSmallFileSystem, except that the folder at `source` appears at
    // `mountPoint` as well.
    auto bind = [&source, &mountPoint] {
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(source.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0;
    };
    return RunInChild(bind, body);
}

void FillFileSystem(const std::string& folder) {
    const std::string path = folder + "/filler";
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) Fail("create " + path);
    const std::vector<unsigned char> chunk(4096, 0xEE);
    // A last write that fits only in part still counts as progress, so the loop goes on until
    // nothing more is taken. The filler stays, and the file system stays full with it; on one
    // without a small limit this would use up the disk.
    while (write(file, chunk.data(), chunk.size()) > 0) {
    }
    close(file);
}

// Works on a process that is already running. Its hard limit is read and handed back unchanged;
// the soft one decides where writes start to fail.
void LimitFileSizeOf(int pid, std::uint64_t bytes) {
    rlimit limit{};
    if (prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) != 0) Fail("prlimit");
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) != 0) Fail("prlimit");
}

}  // namespace fixture
