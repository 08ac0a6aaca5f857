#include "platform/path_attributes.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/path_limits.h"

namespace platform {
namespace {

NodeIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool Look(const std::string& path, NodeIdentity& identity) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    identity = IdentityOf(status);
    return true;
}

NodeIdentity RootIdentity() {
    NodeIdentity root;
    Look("/", root);
    return root;
}

// The folder a path's last name is in, as the path spells it.
std::string SpelledFolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of(PathSeparator);
    if (cut == std::string::npos) return ".";
    if (cut == 0) return std::string(1, PathSeparator);
    return path.substr(0, cut);
}

}  // namespace

// "/" is one of many spellings of the root ("//", "/.", "/..", "/tmp/..", a link to it); the
// folder itself is what is compared, however it is written.
PathAttributes AttributesOf(const char* path) {
    struct stat status {};
    if (stat(path, &status) != 0) {
        PathAttributes missing;
        missing.systemError = errno;
        missing.nameTooLong = errno == ENAMETOOLONG;
        return missing;
    }
    const bool isDirectory = S_ISDIR(status.st_mode);
    return {.exists = true,
            .isDirectory = isDirectory,
            .isFileSystemRoot = isDirectory && IdentityOf(status) == RootIdentity(),
            .identity = IdentityOf(status)};
}

// Each step up appends "/..", which the system resolves from where the step before led, so
// that a link or a bind mount on the way leads to the folders that truly hold the path.
std::vector<ContainingFolder> ContainingFolders(const std::string& path) {
    std::vector<ContainingFolder> folders;
    const NodeIdentity root = RootIdentity();
    ContainingFolder folder;
    folder.path = AttributesOf(path.c_str()).isDirectory ? path + "/.." : SpelledFolderOf(path);
    while (folder.path.size() < PathCapacity && Look(folder.path, folder.identity)) {
        folders.push_back(folder);
        if (folder.identity == root) break;
        folder.path += "/..";
    }
    return folders;
}

}  // namespace platform
