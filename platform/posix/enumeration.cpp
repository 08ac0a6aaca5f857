#include "platform/enumeration.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {
namespace {

constexpr std::string_view AllEntries = "*.*";

// A handle is either a DIR* or, for the pattern of a single entry, this marker: its one entry
// was already given by FindFirst.
const FindHandle SingleEntry = 0;

bool IsFolderPattern(std::string_view pattern) {
    return pattern.size() > AllEntries.size() && pattern.ends_with(AllEntries) &&
           pattern[pattern.size() - AllEntries.size() - 1] == PathSeparator;
}

bool CopyName(std::string_view name, DirEntry& entry) {
    if (name.size() >= NameCapacity) return false;
    std::memcpy(entry.name, name.data(), name.size());
    entry.name[name.size()] = '\0';
    return true;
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
        if (!CopyName(found->d_name, entry)) continue;
        SetType(entry, TypeOf(dirfd(folder), *found));
        return true;
    }
}

FindHandle FindFolder(std::string_view pattern, LinkPolicy links, DirEntry& entry) {
    std::string folderPath(pattern.substr(0, pattern.size() - AllEntries.size() - 1));
    if (folderPath.empty()) folderPath = std::string(1, PathSeparator);
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
    if (links == LinkPolicy::Refuse) flags |= O_NOFOLLOW;
    int fd = open(folderPath.c_str(), flags);
    if (fd < 0) return NoFind;
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
        close(fd);
        return NoFind;
    }
    if (!ReadEntry(folder, entry)) {
        closedir(folder);
        return NoFind;
    }
    return reinterpret_cast<FindHandle>(folder);
}

FindHandle FindSingle(const char* path, LinkPolicy links, DirEntry& entry) {
    struct stat status {};
    int found = links == LinkPolicy::Follow ? stat(path, &status) : lstat(path, &status);
    if (found != 0) return NoFind;
    std::string_view whole(path);
    std::size_t cut = whole.find_last_of(PathSeparator);
    std::string_view name = cut == std::string_view::npos ? whole : whole.substr(cut + 1);
    if (name.empty() || !CopyName(name, entry)) return NoFind;
    SetType(entry, IFTODT(status.st_mode));
    return SingleEntry;
}

}  // namespace

FindHandle FindFirst(const char* pattern, LinkPolicy links, DirEntry& entry) {
    if (IsFolderPattern(pattern)) return FindFolder(pattern, links, entry);
    return FindSingle(pattern, links, entry);
}

bool FindNext(FindHandle find, DirEntry& entry) {
    if (find == SingleEntry || find == NoFind) return false;
    return ReadEntry(reinterpret_cast<DIR*>(find), entry);
}

void FindClose(FindHandle find) {
    if (find == SingleEntry || find == NoFind) return;
    closedir(reinterpret_cast<DIR*>(find));
}

}  // namespace platform
