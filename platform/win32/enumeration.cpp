#include "platform/enumeration.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

namespace platform {
namespace {

constexpr std::string_view AllEntries = "*.*";

// Every name the system can give fits, so no entry is ever dropped for its length.
static_assert(sizeof(WIN32_FIND_DATAA::cFileName) <= NameCapacity);

bool IsFolderPattern(std::string_view pattern) {
    return pattern.size() > AllEntries.size() && pattern.ends_with(AllEntries) &&
           pattern[pattern.size() - AllEntries.size() - 1] == PathSeparator;
}

bool IsLink(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// FindFirstFileA enters a folder through a link without a word; the folder is looked at
// first when that is refused.
bool FolderIsLinkOrGone(std::string_view pattern) {
    std::string folder(pattern.substr(0, pattern.size() - AllEntries.size() - 1));
    DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || IsLink(attributes);
}

void CopyEntry(const WIN32_FIND_DATAA& found, DirEntry& entry) {
    std::strcpy(entry.name, found.cFileName);
    entry.isDirectory =
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(found.dwFileAttributes);
}

}  // namespace

FindHandle FindFirst(const char* pattern, LinkPolicy links, DirEntry& entry) {
    if (links == LinkPolicy::Refuse && IsFolderPattern(pattern) && FolderIsLinkOrGone(pattern)) {
        return NoFind;
    }
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE)
        return NoFind;
    CopyEntry(found, entry);
    return reinterpret_cast<FindHandle>(find);
}

bool FindNext(FindHandle find, DirEntry& entry) {
    WIN32_FIND_DATAA found{};
    if (find == NoFind || !FindNextFileA(reinterpret_cast<HANDLE>(find), &found))
        return false;
    CopyEntry(found, entry);
    return true;
}

void FindClose(FindHandle find) {
    if (find != NoFind)
        ::FindClose(reinterpret_cast<HANDLE>(find));
}

}  // namespace platform
