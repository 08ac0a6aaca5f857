#include "platform/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// Made private to the user, as every folder the state folder's path adds is; a folder that is
// not the user's is never used, since its owner could read or swap the records.
RecordFailure::Why PrivateFolder(const std::string& path, bool create) {
    using Why = RecordFailure::Why;
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Why::SystemError;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return Why::SystemError;
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) return Why::NotPrivate;
    const bool private_ = (status.st_mode & 077) == 0 || !create || chmod(path.c_str(), 0700) == 0;
    return private_ ? Why::None : Why::SystemError;
}

// The folders above the state folder are made as the state folder's own would be, but only its
// own is required to be private.
bool MakeFoldersAbove(const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string above = path.substr(0, at);
        if (mkdir(above.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

RecordFailure Failed(RecordFailure::Why why, const std::string& folder, int error) {
    if (why == RecordFailure::Why::SystemError && (error == ENOSPC || error == EDQUOT))
        why = RecordFailure::Why::NoRoom;
    return {.why = why, .folder = folder, .systemError = error};
}

std::string StateHome() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (IsAbsolute(state)) return state;
    const char* home = std::getenv("HOME");
    if (!IsAbsolute(home)) return {};
    return std::string(home) + "/.local/state";
}

// The descriptor still names the file at path: the record may have been removed, or another
// put in its place, between the open and the lock.
bool StillThere(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The whole record mapped through an open of its own, the same file as the locked one: the lock
// stays on a descriptor alone, which a process's death closes at once, while the system may let
// go of a mapping's open some time after the process has gone, and a record would be told as
// held by a running job meanwhile.
void* MapThroughOwnOpen(const std::string& path, int locked, bool writable, std::size_t& size,
                        std::size_t from = 0) {
    const int fd =
        open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return MAP_FAILED;
    struct stat mapped {};
    struct stat held {};
    void* bytes = MAP_FAILED;
    if (fstat(fd, &mapped) == 0 && fstat(locked, &held) == 0 && mapped.st_dev == held.st_dev &&
        mapped.st_ino == held.st_ino && S_ISREG(mapped.st_mode) &&
        static_cast<std::size_t>(mapped.st_size) > from) {
        size = static_cast<std::size_t>(mapped.st_size);
        bytes = mmap(nullptr, size - from, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                     MAP_SHARED, fd, static_cast<off_t>(from));
        // A record is touched a page here and there: read ahead around each fault, the system
        // filled and dropped again some hundred pages of zeros per job, which cost a one-file job
        // on ext4 twice what the rest of it does.
        if (bytes != MAP_FAILED) madvise(bytes, size - from, MADV_RANDOM);
    }
    close(fd);
    return bytes;
}

}  // namespace

std::string RecordFolder(bool create, RecordFailure* failure) {
    RecordFailure none;
    RecordFailure& told = failure != nullptr ? *failure : none;
    const std::string home = StateHome();
    if (home.empty()) {
        told = Failed(RecordFailure::Why::NoStateFolder, {}, 0);
        return {};
    }
    const std::string folder = home + "/vespra";
    // Made once: every later job finds it there, with no folder above it to make.
    struct stat made {};
    const bool madeBefore = lstat(folder.c_str(), &made) == 0;
    if (create && !madeBefore && !MakeFoldersAbove(folder)) {
        told = Failed(RecordFailure::Why::SystemError, folder, errno);
        return {};
    }
    const RecordFailure::Why why = PrivateFolder(folder, create);
    if (why == RecordFailure::Why::None) return folder;
    told = Failed(why, folder, errno);
    return {};
}

std::string SystemErrorText(int systemError) {
    return std::strerror(systemError);
}

// Made under a name no listing shows and locked before it is renamed into the folder: no one
// ever finds it unheld, and so as a record whose job has died. Its room is taken whole before
// it is mapped: a write into a page of a sparse mapping that the disk has no room for kills the
// process with SIGBUS.
RecordFailure RecordFile::Create(std::size_t bytes, const std::vector<std::uint64_t>& devices) {
    LetGo();
    RecordFailure failure;
    const std::string folder = RecordFolder(true, &failure);
    if (folder.empty()) return failure;
    const std::string name = NewRecordName(devices);
    const std::string making = folder + "/." + name + ".new";
    const std::string path = folder + "/" + name;
    const int fd = open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Failed(RecordFailure::Why::SystemError, folder, errno);
    int error = flock(fd, LOCK_EX | LOCK_NB) != 0 ? errno : 0;
    if (error == 0) error = posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    if (error != 0) {
        close(fd);
        unlink(making.c_str());
        return Failed(RecordFailure::Why::SystemError, folder, error);
    }
    if (!Keep(fd, making, true) || size_ != bytes || rename(making.c_str(), path.c_str()) != 0) {
        error = errno;
        LetGo();
        unlink(making.c_str());
        return Failed(RecordFailure::Why::SystemError, folder, error);
    }
    path_ = path;
    return {};
}

// The room first, then the mapping: the bytes added are never mapped without it.
bool RecordFile::Grow(std::size_t bytes) {
    if (bytes <= size_) return true;
    if (handle_ < 0 || posix_fallocate(static_cast<int>(handle_), static_cast<off_t>(size_),
                                       static_cast<off_t>(bytes - size_)) != 0) {
        return false;
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    Added added{.offset = size_, .size = bytes - size_};
    const std::size_t from = size_ / page * page;
    std::size_t mappedSize = 0;
    void* view = MapThroughOwnOpen(path_, static_cast<int>(handle_), true, mappedSize, from);
    if (view == MAP_FAILED) return false;
    added.view = view;
    added.viewSize = mappedSize - from;
    added.bytes = static_cast<unsigned char*>(view) + (size_ - from);
    if (mappedSize < bytes) {
        munmap(view, added.viewSize);
        return false;
    }
    added_.push_back(added);
    size_ = bytes;
    return true;
}

bool RecordFile::NameDevices(const std::vector<std::uint64_t>& devices) {
    const std::size_t slash = path_.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string renamed = path_.substr(0, slash + 1) + NameWithDevices(path_, devices);
    if (rename(path_.c_str(), renamed.c_str()) != 0) return false;
    path_ = renamed;
    return true;
}

RecordFile::Opened RecordFile::OpenLeft(const std::string& path) {
    LetGo();
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? Opened::Gone : Opened::Unreadable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? Opened::HeldByRunningJob : Opened::Unreadable;
    }
    if (!StillThere(fd, path)) {
        close(fd);
        return Opened::Gone;
    }
    return Keep(fd, path, true) ? Opened::Yes : Opened::Unreadable;
}

// A shared lock for the look, so that no recovery changes the record meanwhile; a running
// job's record is read all the same, unlocked, as the system allows.
RecordFile::Opened RecordFile::Read(const std::string& path, bool& heldByRunningJob) {
    LetGo();
    heldByRunningJob = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? Opened::Gone : Opened::Unreadable;
    heldByRunningJob = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    return Keep(fd, path, false) ? Opened::Yes : Opened::Unreadable;
}

bool RecordFile::Keep(std::intptr_t handle, const std::string& path, bool writable) {
    const int fd = static_cast<int>(handle);
    std::size_t size = 0;
    void* mapped = MapThroughOwnOpen(path, fd, writable, size);
    if (mapped == MAP_FAILED) {
        close(fd);
        return false;
    }
    handle_ = fd;
    bytes_ = static_cast<unsigned char*>(mapped);
    size_ = firstSize_ = size;
    path_ = path;
    return true;
}

void RecordFile::Flush() {
    if (bytes_ != nullptr) msync(bytes_, firstSize_, MS_SYNC);
    for (const Added& added : added_) msync(added.view, added.viewSize, MS_SYNC);
}

// Removed while still held, so that no one finds it unheld before it has gone.
void RecordFile::Remove() {
    if (!path_.empty()) unlink(path_.c_str());
    LetGo();
}

void RecordFile::LetGo() {
    for (const Added& added : added_) munmap(added.view, added.viewSize);
    added_.clear();
    if (bytes_ != nullptr) munmap(bytes_, firstSize_);
    if (handle_ >= 0) close(static_cast<int>(handle_));
    bytes_ = nullptr;
    size_ = firstSize_ = 0;
    handle_ = -1;
    path_.clear();
}

std::vector<std::string> RecordPaths() {
    std::vector<std::string> paths;
    const std::string folder = RecordFolder(false);
    if (folder.empty()) return paths;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return paths;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name[0] != '.' && IsRecordName(name)) paths.push_back(folder + "/" + name);
    }
    closedir(listing);
    return paths;
}

std::string WorkingFolder() {
    char* here = getcwd(nullptr, 0);
    if (here == nullptr) return {};
    std::string folder = here;
    std::free(here);
    return folder;
}

std::string AbsolutePath(const char* path, const std::string& workingFolder) {
    if (IsAbsolute(path)) return path;
    if (workingFolder.empty()) return {};
    return workingFolder + (workingFolder == "/" ? "" : "/") + path;
}

std::string AbsolutePath(const char* path) {
    return AbsolutePath(path, WorkingFolder());
}

std::uint64_t ThisProcessId() {
    return static_cast<std::uint64_t>(getpid());
}

}  // namespace platform
