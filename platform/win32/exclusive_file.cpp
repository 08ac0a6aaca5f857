#include "platform/exclusive_file.h"

#include <windows.h>

#include <string>

#include "platform/file_window.h"
#include "platform/files_open_here.h"
#include "platform/win32/final_path.h"
#include "platform/win32/long_path.h"

namespace platform {

namespace {

// Reads and writes name their offset, so that threads on the one handle never share a position.
HANDLE HandleOf(const ExclusiveFile& file) {
    return reinterpret_cast<HANDLE>(file.state.handle);
}

using open_here::Attempt;

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

constexpr DWORD NeverWritten =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY;

bool AttributesAllowWriting(DWORD attributes, LinkPolicy links) {
    DWORD refused = NeverWritten | (links == LinkPolicy::Refuse ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & refused) == 0;
}

// Merely opening a device can have effects, so a path the user named is looked at before it is
// opened. An entry met inside a folder was already seen to be a plain file by the enumeration,
// which saves a lookup per file. Wine running as root opens a read-only file for writing, so
// the attributes are checked again on the handle, which is the file actually opened.
bool LooksWritableBeforeOpening(const std::wstring& path, LinkPolicy links) {
    return links == LinkPolicy::Refuse ||
           AttributesAllowWriting(GetFileAttributesW(path.c_str()), links);
}

Refusal RefusalBeforeOpening(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return Refusal::Unreachable;
    }
    return Refusal::ReadOnly;
}

// Every file is told by its volume and index, so that one met a second time in a job (a link,
// or moved ahead of the walk) is known; the number of its names and its length come with the
// first call.
FileIdentity IdentityOfHandle(HANDLE file, const std::wstring& path, LinkPolicy links,
                              std::uint64_t& length) {
    FILE_STANDARD_INFO standard{};
    length = 0;
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        return {};
    length = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    const NodeIdentity node = win32::IdentityOf(file, path, links);
    return {.device = node.device, .index = node.index, .links = standard.NumberOfLinks};
}

// An open refused for sharing: by another thread here, under another name? Asking for the
// attributes alone is not refused for sharing.
Attempt WhoHolds(const std::wstring& path, LinkPolicy links, DWORD flags) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Attempt::Refused;
    std::uint64_t length = 0;
    const FileIdentity identity = IdentityOfHandle(file, path, links, length);
    CloseHandle(file);
    if (identity.links <= 1) return Attempt::Refused;
    return open_here::IsClaimed(identity) ? Attempt::OpenHere : Attempt::RefusedForNow;
}

// Only the attributes: GetFileInformationByHandle also asks for the volume, which costs Wine a
// quarter of a millisecond per file.
bool IsWritableDiskFile(HANDLE file, LinkPolicy links) {
    FILE_BASIC_INFO info{};
    return GetFileType(file) == FILE_TYPE_DISK &&
           GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) &&
           AttributesAllowWriting(info.FileAttributes, links);
}

Refusal RefusalOfOpen(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return Refusal::InUse;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return Refusal::ReadOnly;
        default:
            return Refusal::Unreachable;
    }
}

Attempt TryOpen(const std::wstring& path, LinkPolicy links, ExclusiveFile::State& opened,
                Refusal& refusal) {
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (links == LinkPolicy::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        refusal = RefusalOfOpen(error);
        return error == ERROR_SHARING_VIOLATION ? WhoHolds(path, links, flags) : Attempt::Refused;
    }
    const bool writable = IsWritableDiskFile(file, links);
    if (!writable || (links == LinkPolicy::Refuse && !win32::ReachedAsNamed(file, path))) {
        refusal = writable ? Refusal::Unreachable : Refusal::ReadOnly;
        CloseHandle(file);
        return Attempt::Refused;
    }
    opened.identity = IdentityOfHandle(file, path, links, opened.length);
    opened.claimed = opened.identity.links > 1;
    if (opened.claimed && !open_here::Claim(opened.identity)) {
        opened.claimed = false;
        CloseHandle(file);
        return Attempt::OpenHere;
    }
    opened.handle = reinterpret_cast<std::intptr_t>(file);
    refusal = Refusal::None;
    return Attempt::Opened;
}

}  // namespace

Refusal ExclusiveFile::Open(const char* utf8, LinkPolicy links) {
    const std::wstring path = win32::LongPath(utf8);
    Refusal refusal = Refusal::None;
    const Attempt last = open_here::OpenSettled([&] {
        if (!path.empty() && LooksWritableBeforeOpening(path, links)) {
            return TryOpen(path, links, state, refusal);
        }
        refusal = path.empty() ? Refusal::Unreachable : RefusalBeforeOpening(path);
        return Attempt::Refused;
    });
    if (last != Attempt::Opened) return last == Attempt::OpenHere ? Refusal::OpenHere : refusal;
    file_window::Start(*this);
    return Refusal::None;
}

// A look by path tells neither how many names a file has nor, cheaply, which file it is.
FileLook LookBeside(const char*) {
    return {};
}

// Windows overwrites a file's clusters in place, and a file-size limit it has not: what a write
// may still run into (a full volume under a sparse or compressed file) is given back.
void ForgetWriteLimits() {}

bool LooksCached(const ExclusiveFile&) {
    return true;
}

void ExclusiveFile::Join() {
    file_window::Join(*this);
}

void ExclusiveFile::Leave() {
    file_window::Flush();
}

// The share mode refuses every other open for as long as the file is open here: no other
// program asks for it, nor is let in meanwhile.
bool ExclusiveFile::EndsForAskingProgram() {
    return false;
}

bool ExclusiveFile::Close() {
    file_window::Flush();
    if (state.claimed) open_here::Release(state.identity);
    CloseHandle(HandleOf(*this));
    state.handle = Closed;
    state.claimed = false;
    return false;
}

// The share mode lets no other program in while the file is open here.
OtherProgram ProgramLetIn(const ExclusiveFile&) {
    return {};
}

// One read fills the window: a short read of a disk file is its end.
bool file_window::ReadAt(ExclusiveFile& file, std::uint64_t offset, unsigned char* data,
                         std::size_t count, std::size_t& got) {
    OVERLAPPED at = At(offset);
    DWORD read = 0;
    bool ok = ReadFile(HandleOf(file), data, static_cast<DWORD>(count), &read, &at);
    got = read;
    return ok || GetLastError() == ERROR_HANDLE_EOF;
}

bool file_window::WriteAt(ExclusiveFile& file, std::uint64_t offset, const unsigned char* data,
                          std::size_t count, std::size_t& written) {
    OVERLAPPED at = At(offset);
    DWORD wrote = 0;
    const bool ok = WriteFile(HandleOf(file), data, static_cast<DWORD>(count), &wrote, &at);
    written = wrote;
    if (!ok && (GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL)) {
        file.state.shared.outOfRoom.store(true, std::memory_order_relaxed);
    }
    return ok && wrote == count;
}

}  // namespace platform
