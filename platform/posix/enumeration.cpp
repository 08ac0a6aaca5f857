#include "platform/enumeration.h"

#include "platform/posix/file_system_kind.h"
#include "platform/posix/open_beside_enumeration.h"
#include "platform/posix/process_setup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// A handle is either an Enumeration* or, for the pattern of a single entry, this marker: its
// one entry was already given by FindFirst.
const FindHandle SingleEntry = 0;

// The walk keeps one enumeration open per folder level, the innermost last. A folder stays
// open while its walk level or a file handed on from it still needs it.
struct Enumeration {
    DIR* folder;
    std::string path;
    Enumeration* outer;
    std::atomic<int> holders{1};
    dev_t device = 0;
};
// The walk's own on its thread; on a thread that opens files handed on, the folder of the
// file it is opening.
thread_local Enumeration* innermost = nullptr;

void Release(Enumeration* enumeration) {
    if (enumeration->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    closedir(enumeration->folder);
    delete enumeration;
}

Enumeration* EnumerationOf(FindHandle find) {
    return reinterpret_cast<Enumeration*>(find);
}

// The part of path after the innermost enumerated folder, when that is a bare name.
const char* NameInInnermost(std::string_view path) {
    if (innermost == nullptr) return nullptr;
    const std::string& folder = innermost->path;
    if (path.size() <= folder.size() + 1 || !path.starts_with(folder) ||
        path[folder.size()] != PathSeparator) {
        return nullptr;
    }
    std::string_view name = path.substr(folder.size() + 1);
    return name.find(PathSeparator) == std::string_view::npos ? name.data() : nullptr;
}

// A file system may give names longer than NAME_MAX (a FUSE one, or NTFS with names of 255
// UTF-16 units): such an entry keeps the beginning of its name, for the dot-name rule, and is
// marked as one that cannot be reached by its name here.
void CopyName(std::string_view name, DirEntry& entry) {
    entry.nameTooLong = name.size() >= NameCapacity;
    if (entry.nameTooLong) name = name.substr(0, NameCapacity - 1);
    std::memcpy(entry.name, name.data(), name.size());
    entry.name[name.size()] = '\0';
}

unsigned char TypeOf(int folder, const dirent& found) {
    if (found.d_type != DT_UNKNOWN) return found.d_type;
    struct stat status {};
    if (fstatat(folder, found.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    return IFTODT(status.st_mode);
}

void SetType(DirEntry& entry, unsigned char type) {
    entry.isDirectory = type == DT_DIR;
    entry.isSpecial = type != DT_DIR && type != DT_REG;
}

bool ReadEntry(DIR* folder, DirEntry& entry) {
    for (;;) {
        errno = 0;
        const dirent* found = readdir(folder);
        if (found == nullptr) return false;  // the end, or a read error: either way, no more
        CopyName(found->d_name, entry);
        SetType(entry, TypeOf(dirfd(folder), *found));
        return true;
    }
}

// ENAMETOOLONG is told for a path past PATH_MAX as for a name past NAME_MAX; the walk builds no
// path past PATH_MAX, the room TargetPath has, so here it is a name.
Unlisted WhyNotOpened(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return Unlisted::NoRight;
        case ENAMETOOLONG:
            return Unlisted::NameTooLong;
        default:
            return Unlisted::OutOfReach;
    }
}

std::string FolderOfPattern(std::string_view pattern) {
    std::string folderPath(pattern.substr(0, pattern.size() - AllEntries.size() - 1));
    if (folderPath.empty()) folderPath = std::string(1, PathSeparator);
    return folderPath;
}

FindHandle ListOpened(int fd, std::string folderPath, DirEntry& entry, Unlisted& why) {
    if (fd < 0) {
        why = WhyNotOpened(errno);
        return NoFind;
    }
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
        close(fd);
        return NoFind;
    }
    if (!ReadEntry(folder, entry)) {
        closedir(folder);
        return NoFind;
    }
    innermost = new Enumeration{folder, std::move(folderPath), innermost, 1};
    return reinterpret_cast<FindHandle>(innermost);
}

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

FindHandle FindFolder(std::string_view pattern, LinkPolicy links, DirEntry& entry, Unlisted& why) {
    std::string folderPath = FolderOfPattern(pattern);
    int flags = FolderFlags;
    if (links == LinkPolicy::Refuse) flags |= O_NOFOLLOW;
    const int fd = posix::OpenBesideEnumeration(folderPath.c_str(), flags);
    return ListOpened(fd, std::move(folderPath), entry, why);
}

FindHandle FindSingle(const char* path, LinkPolicy links, DirEntry& entry) {
    struct stat status {};
    int found = links == LinkPolicy::Follow ? stat(path, &status) : lstat(path, &status);
    if (found != 0) return NoFind;
    std::string_view whole(path);
    std::size_t cut = whole.find_last_of(PathSeparator);
    std::string_view name = cut == std::string_view::npos ? whole : whole.substr(cut + 1);
    if (name.empty()) return NoFind;
    CopyName(name, entry);
    SetType(entry, IFTODT(status.st_mode));
    return SingleEntry;
}

}  // namespace

FindHandle FindFirst(const char* pattern, LinkPolicy links, DirEntry& entry, Unlisted* why) {
    posix::PrepareProcess();
    Unlisted unlisted = Unlisted::OutOfReach;
    const FindHandle find = IsFolderPattern(pattern) ? FindFolder(pattern, links, entry, unlisted)
                                                     : FindSingle(pattern, links, entry);
    if (find == NoFind && why != nullptr) *why = unlisted;
    return find;
}

FindHandle FindFirst(const HeldTarget& folder, const char* pattern, DirEntry& entry,
                     Unlisted* why) {
    posix::PrepareProcess();
    Unlisted unlisted = Unlisted::OutOfReach;
    const int fd = folder.IsHeld() ? openat(static_cast<int>(folder.handle), ".", FolderFlags) : -1;
    if (!folder.IsHeld()) errno = ENOENT;
    const FindHandle find = ListOpened(fd, FolderOfPattern(pattern), entry, unlisted);
    if (find == NoFind && why != nullptr) *why = unlisted;
    return find;
}

// A folder is looked at for the kind of its file system only where it is on another one than
// the folder it was met in: once per mount point, not once per folder.
ListedFolder ListedFolderOf(FindHandle find) {
    if (find == SingleEntry || find == NoFind) return {};
    Enumeration* listed = EnumerationOf(find);
    struct stat status {};
    if (fstat(dirfd(listed->folder), &status) != 0) return {};
    listed->device = status.st_dev;
    const bool crossed = listed->outer == nullptr || listed->outer->device != status.st_dev;
    return {.identity = {static_cast<std::uint64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino)},
            .onPseudoFileSystem =
                crossed && posix::OnPseudoFileSystem(dirfd(listed->folder), status.st_dev)};
}

bool HoldListedFolder(FindHandle find, FolderHold hold) {
    if (find == SingleEntry || find == NoFind) return true;
    const int operation = hold == FolderHold::Exclusive ? LOCK_EX : LOCK_SH;
    return flock(dirfd(EnumerationOf(find)->folder), operation | LOCK_NB) == 0 ||
           errno != EWOULDBLOCK;
}

bool FindNext(FindHandle find, DirEntry& entry) {
    if (find == SingleEntry || find == NoFind) return false;
    return ReadEntry(EnumerationOf(find)->folder, entry);
}

void FindClose(FindHandle find) {
    if (find == SingleEntry || find == NoFind) return;
    Enumeration* closing = EnumerationOf(find);
    if (closing == innermost) innermost = closing->outer;
    Release(closing);
}

// Files met inside the folder are opened beside their folder with O_NOFOLLOW: no link on the
// way is followed, so nothing needs checking afterwards.
void SetChosenFolder(const char*) {}

HeldFolder HoldInnermostFolder() {
    if (innermost != nullptr) innermost->holders.fetch_add(1, std::memory_order_relaxed);
    return innermost;
}

void OpenBeside(HeldFolder folder) {
    innermost = static_cast<Enumeration*>(folder);
}

void ReleaseFolder(HeldFolder folder) {
    if (folder != nullptr) Release(static_cast<Enumeration*>(folder));
}

posix::Beside posix::WhereBesideEnumeration(const char* path) {
    const char* name = NameInInnermost(path);
    if (name == nullptr) return {AT_FDCWD, path};
    return {dirfd(innermost->folder), name};
}

int posix::OpenBesideEnumeration(const char* path, int flags) {
    const Beside at = WhereBesideEnumeration(path);
    return openat(at.folder, at.name, flags);
}

}  // namespace platform
