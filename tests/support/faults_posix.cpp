#include "faults.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fixture {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void RemoveEntry(int parent, const char* name);

void RemoveEntriesOf(int folder) {
    DIR* listing = fdopendir(folder);
    if (listing == nullptr) {
        close(folder);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* found = readdir(listing)) {
        if (std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0)
            names.emplace_back(found->d_name);
    }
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
    fchmodat(parent, name, 0700, 0);
    int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) RemoveEntriesOf(folder);
    unlinkat(parent, name, AT_REMOVEDIR);
}

int OpenFolderAt(int parent, const std::string& name, bool make) {
    if (make && mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) Fail("mkdir " + name);
    int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) Fail("open folder " + name);
    return folder;
}

// The file descriptor of the last part, opened with `flags`, after the folders before it.
int OpenDeep(const std::string& base, const std::vector<std::string>& parts, int flags) {
    int folder = OpenFolderAt(AT_FDCWD, base, false);
    bool writing = (flags & O_CREAT) != 0;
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
        int result = NotPossibleHere;
        try {
            if (prepare()) result = body();
        } catch (...) {
            result = 125;  // a fixture step failed in the child
        }
        _exit(result);
    }
    int status = 0;
    WaitFor(child, status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : NotEndedNormally;
}

// Root reads any folder whatever its mode; without these two capabilities it is held to the
// mode like everyone else.
bool WithoutPermissionOverride() {
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return syscall(SYS_capset, &header, data) == 0;
}

bool CannotList(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return true;
    closedir(listing);
    return false;
}

}  // namespace

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vespra-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    RemoveEntry(AT_FDCWD, path_.c_str());
}

std::size_t LongestOpenablePath() {
    return PATH_MAX - 1;
}

void MakeReadOnly(const std::string& path) {
    if (chmod(path.c_str(), 0444) != 0) Fail("chmod " + path);
}

void MakeSymbolicLink(const std::string& target, const std::string& link) {
    if (symlink(target.c_str(), link.c_str()) != 0) Fail("symlink " + link);
}

void MakeHardLink(const std::string& existing, const std::string& link) {
    if (::link(existing.c_str(), link.c_str()) != 0) Fail("link " + link);
}

void MakeFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0644) != 0) Fail("mkfifo " + path);
}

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
    bool complete = write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(file);
    if (!complete) Fail("write " + parts.back());
}

Bytes ReadDeepFile(const std::string& base, const std::vector<std::string>& parts) {
    int file = OpenDeep(base, parts, O_RDONLY);
    Bytes bytes;
    unsigned char chunk[4096];
    ssize_t got = 0;
    while ((got = read(file, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    close(file);
    if (got < 0) Fail("read " + parts.back());
    return bytes;
}

LockedElsewhere::LockedElsewhere(const std::string& path) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) Fail("pipe");
    pid_t child = fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        int file = open(path.c_str(), O_RDONLY);
        char locked = file >= 0 && flock(file, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        if (write(ready[1], &locked, 1) == 1) {
            char ignored = 0;
            while (read(release[0], &ignored, 1) < 0 && errno == EINTR) {
            }
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    holder_ = child;
    releaseChannel_ = release[1];
    char locked = 'n';
    bool answered = read(ready[0], &locked, 1) == 1;
    close(ready[0]);
    if (!answered || locked != 'y') {
        Release();
        throw std::runtime_error("cannot lock " + path + " from another process");
    }
}

LockedElsewhere::~LockedElsewhere() {
    Release();
}

void LockedElsewhere::Release() {
    if (holder_ < 0) return;
    close(static_cast<int>(releaseChannel_));
    int status = 0;
    WaitFor(static_cast<pid_t>(holder_), status);
    holder_ = releaseChannel_ = -1;
}

int RunWithWritesFailingFrom(std::uint64_t offset, const std::function<int()>& body) {
    auto limitWrites = [offset] {
        signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing us
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        limit.rlim_cur = static_cast<rlim_t>(offset);
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    return RunInChild(limitWrites, body);
}

int RunWithUnlistableFolder(const std::string& folder, const std::function<int()>& body) {
    if (chmod(folder.c_str(), 0) != 0) Fail("chmod " + folder);
    int result =
        RunInChild([&folder] { return WithoutPermissionOverride() && CannotList(folder); }, body);
    chmod(folder.c_str(), 0700);
    return result;
}

int RunWithFolderAsTop(const std::string& folder,
                       const std::function<int(const std::string& top)>& body) {
    auto enterFolder = [&folder] { return chroot(folder.c_str()) == 0 && chdir("/") == 0; };
    return RunInChild(enterFolder, [&body] { return body(""); });
}

}  // namespace fixture
