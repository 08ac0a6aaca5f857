#include "platform/record_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/win32/long_path.h"

namespace platform {
namespace {

std::string Utf8(const wchar_t* wide) {
    // The count includes the terminating NUL, so 1 means an empty text and 0 a failure. "abc"
    // counts 4, and the NUL is dropped at the end.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), bytes, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

std::wstring Wide(const std::string& path) {
    return win32::LongPath(path.c_str());
}

HANDLE Handle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// A view of the whole record, of a file opened with this access.
bool MapWhole(HANDLE file, bool writable, std::intptr_t& mapping, unsigned char*& bytes,
              std::size_t& size) {
    LARGE_INTEGER length{};
    // An empty file cannot be mapped, so it is refused here. The outputs are written only at the
    // very end, so after a failure the caller's members are still as LetGo left them.
    if (!GetFileSizeEx(file, &length) || length.QuadPart <= 0) return false;
    HANDLE made =
        CreateFileMappingW(file, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr);
    if (made == nullptr) return false;
    void* view = MapViewOfFile(made, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        CloseHandle(made);
        return false;
    }
    mapping = reinterpret_cast<std::intptr_t>(made);
    bytes = static_cast<unsigned char*>(view);
    size = static_cast<std::size_t>(length.QuadPart);
    return true;
}

bool NoRoom(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

RecordFailure Failed(RecordFailure::Why why, const std::string& folder, DWORD error) {
    if (why == RecordFailure::Why::SystemError && NoRoom(error)) why = RecordFailure::Why::NoRoom;
    return {.why = why, .folder = folder, .systemError = static_cast<int>(error)};
}

// The length set and every byte from `from` written, so that the file system has given the
// room before anything is mapped: a view's write it has no room for fails as an exception.
DWORD TakeRoom(HANDLE file, std::size_t from, std::size_t to) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(to);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
        return GetLastError();
    at.QuadPart = static_cast<LONGLONG>(from);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return GetLastError();
    static const char zeros[65536] = {};
    while (from < to) {
        const auto count = static_cast<DWORD>(std::min<std::size_t>(sizeof zeros, to - from));
        DWORD written = 0;
        if (!WriteFile(file, zeros, count, &written, nullptr) || written != count)
            return GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_DISK_FULL;
        from += count;
    }
    return ERROR_SUCCESS;
}

// Reads the thread's last error, so it must be called right after the failed open, before another
// system call can replace it.
RecordFile::Opened WhyNotOpened() {
    switch (GetLastError()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return RecordFile::Opened::HeldByRunningJob;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return RecordFile::Opened::Gone;
        default:
            return RecordFile::Opened::Unreadable;
    }
}

}  // namespace

// %LOCALAPPDATA% is the user's own, and private to the user already.
std::string RecordFolder(bool create, RecordFailure* failure) {
    RecordFailure none;
    RecordFailure& told = failure != nullptr ? *failure : none;
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || *local == L'\0') {
        told = Failed(RecordFailure::Why::NoStateFolder, {}, ERROR_SUCCESS);
        return {};
    }
    const std::string folder = Utf8(local) + "\\Vespra";
    const std::wstring wide = Wide(folder);
    if (wide.empty()) {
        told = Failed(RecordFailure::Why::NotPrivate, folder, ERROR_SUCCESS);
        return {};
    }
    if (create && !CreateDirectoryW(wide.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        told = Failed(RecordFailure::Why::SystemError, folder, GetLastError());
        return {};
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool folderThere = attributes != INVALID_FILE_ATTRIBUTES &&
                             (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                             (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (folderThere) return folder;
    told = Failed(RecordFailure::Why::NotPrivate, folder, ERROR_SUCCESS);
    return {};
}

std::string SystemErrorText(int systemError) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(systemError), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string told = length > 0 ? Utf8(text) : "error " + std::to_string(systemError);
    if (text != nullptr) LocalFree(text);
    while (!told.empty() && (told.back() == '\n' || told.back() == '\r' || told.back() == '.'))
        told.pop_back();
    return told;
}

// Shared with no one for as long as it is open: a running job's record is so told apart. Its
// room is taken whole before it is mapped.
RecordFailure RecordFile::Create(std::size_t bytes, const std::vector<std::uint64_t>& devices) {
    LetGo();
    RecordFailure failure;
    const std::string folder = RecordFolder(true, &failure);
    if (folder.empty()) return failure;
    const std::string path = folder + "\\" + NewRecordName(devices);
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Failed(RecordFailure::Why::SystemError, folder, GetLastError());
    DWORD error = TakeRoom(file, 0, bytes);
    if (error != ERROR_SUCCESS) CloseHandle(file);
    if (error == ERROR_SUCCESS && !Keep(reinterpret_cast<std::intptr_t>(file), path, true))
        error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_HANDLE;
    if (error != ERROR_SUCCESS) {
        DeleteFileW(Wide(path).c_str());
        return Failed(RecordFailure::Why::SystemError, folder, error);
    }
    return {};
}

// The room first, then a view of the bytes added, through a mapping object of the new length.
bool RecordFile::Grow(std::size_t bytes) {
    if (bytes <= size_) return true;
    HANDLE file = Handle(handle_);
    if (handle_ == -1 || TakeRoom(file, size_, bytes) != ERROR_SUCCESS) return false;
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t from =
        size_ / system.dwAllocationGranularity * system.dwAllocationGranularity;
    HANDLE made = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (made == nullptr) return false;
    const auto offset = static_cast<std::uint64_t>(from);
    void* view = MapViewOfFile(made, FILE_MAP_WRITE, static_cast<DWORD>(offset >> 32),
                               static_cast<DWORD>(offset), bytes - from);
    if (view == nullptr) {
        CloseHandle(made);
        return false;
    }
    added_.push_back({.offset = size_,
                      .size = bytes - size_,
                      .bytes = static_cast<unsigned char*>(view) + (size_ - from),
                      .view = view,
                      .viewSize = bytes - from,
                      .mapping = reinterpret_cast<std::intptr_t>(made)});
    size_ = bytes;
    return true;
}

// Renamed through its own handle, which shares it with no one.
bool RecordFile::NameDevices(const std::vector<std::uint64_t>& devices) {
    const std::size_t slash = path_.rfind('\\');
    if (slash == std::string::npos || handle_ == -1) return false;
    const std::string renamed = path_.substr(0, slash + 1) + NameWithDevices(path_, devices);
    const std::wstring wide = Wide(renamed);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + wide.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    std::copy(wide.begin(), wide.end(), info->FileName);
    if (!SetFileInformationByHandle(Handle(handle_), FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size())))
        return false;
    path_ = renamed;
    return true;
}

RecordFile::Opened RecordFile::OpenLeft(const std::string& path) {
    LetGo();
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return WhyNotOpened();
    return Keep(reinterpret_cast<std::intptr_t>(file), path, true) ? Opened::Yes
                                                                   : Opened::Unreadable;
}

RecordFile::Opened RecordFile::Read(const std::string& path, bool& heldByRunningJob) {
    LetGo();
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const Opened why = WhyNotOpened();
        heldByRunningJob = why == Opened::HeldByRunningJob;
        return why;
    }
    heldByRunningJob = false;
    return Keep(reinterpret_cast<std::intptr_t>(file), path, false) ? Opened::Yes
                                                                    : Opened::Unreadable;
}

bool RecordFile::Keep(std::intptr_t handle, const std::string& path, bool writable) {
    if (!MapWhole(Handle(handle), writable, mapping_, bytes_, size_)) {
        CloseHandle(Handle(handle));
        return false;
    }
    firstSize_ = size_;
    handle_ = handle;
    path_ = path;
    return true;
}

void RecordFile::Flush() {
    if (bytes_ == nullptr) return;
    FlushViewOfFile(bytes_, 0);
    for (const Added& added : added_) FlushViewOfFile(added.view, 0);
    FlushFileBuffers(Handle(handle_));
}

// A file shared with no one cannot be deleted while it is open: deleted once let go.
void RecordFile::Remove() {
    // Copied first, because LetGo clears the path. With nothing open the path is empty and nothing
    // is deleted.
    const std::string path = path_;
    LetGo();
    if (!path.empty()) DeleteFileW(Wide(path).c_str());
}

void RecordFile::LetGo() {
    for (const Added& added : added_) {
        UnmapViewOfFile(added.view);
        CloseHandle(Handle(added.mapping));
    }
    added_.clear();
    if (bytes_ != nullptr) UnmapViewOfFile(bytes_);
    if (mapping_ != -1) CloseHandle(Handle(mapping_));
    if (handle_ != -1) CloseHandle(Handle(handle_));
    bytes_ = nullptr;
    size_ = firstSize_ = 0;
    mapping_ = handle_ = -1;
    path_.clear();
}

std::vector<std::string> RecordPaths() {
    std::vector<std::string> paths;
    const std::string folder = RecordFolder(false);
    if (folder.empty()) return paths;
    WIN32_FIND_DATAW found{};
    HANDLE listing = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return paths;
    do {
        const std::string name = Utf8(found.cFileName);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsRecordName(name))
            paths.push_back(folder + "\\" + name);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    return paths;
}

// The \\?\ form less its prefix, as the user knows the path.
std::string AbsolutePath(const char* path) {
    std::wstring full = win32::LongPath(path);
    // The share form is tested first, as it also begins with the shorter prefix: \\?\UNC\srv\data
    // becomes \\srv\data, and \\?\C:\a becomes C:\a. A path that LongPath cannot convert comes
    // back empty.
    if (full.starts_with(L"\\\\?\\UNC\\")) {
        full = L"\\\\" + full.substr(8);
    } else if (full.starts_with(L"\\\\?\\")) {
        full = full.substr(4);
    }
    return Utf8(full.c_str());
}

// The system makes a path whole without asking the disk.
std::string WorkingFolder() {
    return {};
}

std::string AbsolutePath(const char* path, const std::string&) {
    return AbsolutePath(path);
}

// The same number that begins the name of each record this process creates.
std::uint64_t ThisProcessId() {
    return GetCurrentProcessId();
}

}  // namespace platform
