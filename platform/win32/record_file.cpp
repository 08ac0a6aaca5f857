#include "platform/record_file.h"

#include <windows.h>
#include <winioctl.h>

#include <cstdlib>
#include <string>

#include "platform/win32/long_path.h"

namespace platform {
namespace {

std::string Utf8(const wchar_t* wide) {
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
std::string RecordFolder(bool create) {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || *local == L'\0') return {};
    const std::string folder = Utf8(local) + "\\Vespra";
    const std::wstring wide = Wide(folder);
    if (wide.empty()) return {};
    if (create && !CreateDirectoryW(wide.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        return {};
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool folderThere = attributes != INVALID_FILE_ATTRIBUTES &&
                             (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                             (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    return folderThere ? folder : std::string{};
}

// Shared with no one for as long as it is open: a running job's record is so told apart.
bool RecordFile::Create(std::size_t bytes) {
    LetGo();
    const std::string folder = RecordFolder(true);
    if (folder.empty()) return false;
    const std::string path = folder + "\\" + NewRecordName();
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(bytes);
    const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    if (!sized) CloseHandle(file);
    if (!sized || !Keep(reinterpret_cast<std::intptr_t>(file), path, true)) {
        DeleteFileW(Wide(path).c_str());
        return false;
    }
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
    handle_ = handle;
    path_ = path;
    return true;
}

void RecordFile::Flush() {
    if (bytes_ == nullptr) return;
    FlushViewOfFile(bytes_, 0);
    FlushFileBuffers(Handle(handle_));
}

// A file shared with no one cannot be deleted while it is open: deleted once let go.
void RecordFile::Remove() {
    const std::string path = path_;
    LetGo();
    if (!path.empty()) DeleteFileW(Wide(path).c_str());
}

void RecordFile::LetGo() {
    if (bytes_ != nullptr) UnmapViewOfFile(bytes_);
    if (mapping_ != -1) CloseHandle(Handle(mapping_));
    if (handle_ != -1) CloseHandle(Handle(handle_));
    bytes_ = nullptr;
    size_ = 0;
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
    if (full.starts_with(L"\\\\?\\UNC\\")) {
        full = L"\\\\" + full.substr(8);
    } else if (full.starts_with(L"\\\\?\\")) {
        full = full.substr(4);
    }
    return Utf8(full.c_str());
}

std::uint64_t ThisProcessId() {
    return GetCurrentProcessId();
}

}  // namespace platform
