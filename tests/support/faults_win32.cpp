#include "faults.h"

#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>
#include <winioctl.h>

#include <atomic>

namespace fixture {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The wide form with the \\?\ prefix takes paths past MAX_PATH, as they are.
std::wstring LongPath(const std::string& path) {
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
    wide.pop_back();
    return L"\\\\?\\" + wide;
}

std::vector<std::wstring> NamesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// Read-only entries are made writable first, since Windows deletes none.
void RemoveTree(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!IsFolder(attributes)) {
        DeleteFileW(path.c_str());
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        for (const auto& name : NamesIn(path)) RemoveTree(path + L"\\" + name);
    }
    RemoveDirectoryW(path.c_str());
}

HANDLE OpenDeep(const std::string& base, const std::vector<std::string>& parts, bool writing) {
    std::string path = base;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        path = Join(path, parts[i]);
        if (writing && !CreateDirectoryW(LongPath(path).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            Fail("create folder " + parts[i]);
        }
    }
    path = Join(path, parts.back());
    HANDLE file =
        CreateFileW(LongPath(path).c_str(), writing ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                    writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("open " + parts.back());
    return file;
}

bool CanCreate(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    DeleteFileA(path.c_str());
    return true;
}

// The file holder waits beside the test program that uses it.
std::string HolderProgram() {
    char own[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
    std::string path(own, length);
    return path.substr(0, path.find_last_of('\\') + 1) + "vespra_file_holder.exe";
}

class SavedAccessList {
  public:
    explicit SavedAccessList(const std::string& path) : path_(path) {
        DWORD needed = 0;
        GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
        saved_.resize(needed);
        if (needed == 0 || !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, saved_.data(),
                                             needed, &needed)) {
            throw NotPossible("the access list of " + path + " cannot be read here");
        }
    }
    ~SavedAccessList() {
        SetFileSecurityA(path_.c_str(), DACL_SECURITY_INFORMATION, saved_.data());
    }
    SavedAccessList(const SavedAccessList&) = delete;
    SavedAccessList& operator=(const SavedAccessList&) = delete;

  private:
    std::string path_;
    std::vector<unsigned char> saved_;
};

void DenyEveryone(const std::string& path) {
    PSECURITY_DESCRIPTOR denied = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(D;;FA;;;WD)", SDDL_REVISION_1,
                                                              &denied, nullptr)) {
        Fail("make an access list");
    }
    bool set = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, denied);
    LocalFree(denied);
    if (!set) throw NotPossible("the access list of " + path + " cannot be set here");
}

bool CannotList(const std::string& folder) {
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA(FolderPattern(folder).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return true;
    FindClose(find);
    return false;
}

std::string FreeDrive() {
    DWORD used = GetLogicalDrives();
    for (char letter = 'P'; letter <= 'Y'; ++letter) {
        if ((used & (1u << (letter - 'A'))) == 0) return std::string(1, letter) + ":";
    }
    throw NotPossible("no drive letter is free");
}

}  // namespace

TempFolder::TempFolder() {
    static std::atomic<unsigned> made{0};
    char base[MAX_PATH + 1] = {};
    DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH) Fail("GetTempPath");
    for (;;) {
        std::string path = std::string(base, length) + "vespra-test-" +
                           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
        if (CreateDirectoryA(path.c_str(), nullptr)) {
            path_ = path;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) Fail("create " + path);
    }
}

TempFolder::~TempFolder() {
    RemoveTree(LongPath(path_));
}

// Wine opens one character more than Windows, so the limit is asked of the system.
std::size_t LongestOpenablePath() {
    static const std::size_t longest = [] {
        TempFolder temp;
        std::string path = temp.Path() + "\\";
        path.resize(MAX_PATH, 'x');
        return CanCreate(path) ? std::size_t{MAX_PATH} : std::size_t{MAX_PATH - 1};
    }();
    return longest;
}

void MakeReadOnly(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        !SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
        Fail("make read-only " + path);
    }
}

// Wine answers that it made the link and makes nothing; Windows makes one only with the
// privilege or in developer mode.
void MakeSymbolicLink(const std::string& target, const std::string& link) {
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (IsFolder(GetFileAttributesA(target.c_str()))) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    bool made = CreateSymbolicLinkA(link.c_str(), target.c_str(), flags);
    DWORD attributes = GetFileAttributesA(link.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        throw NotPossible(
            "no symbolic link was made (Wine makes none; Windows only with the privilege or in "
            "developer mode)");
    }
}

void MakeHardLink(const std::string& existing, const std::string& link) {
    if (!CreateHardLinkA(link.c_str(), existing.c_str(), nullptr)) Fail("link " + link);
}

void MakeFifo(const std::string&) {
    throw NotPossible("Windows has no FIFOs in its file system");
}

void MakeSparseFile(const std::string& path, std::uint64_t size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("create " + path);
    DWORD ignored = 0;
    // Without it NTFS writes the zeros; Wine's files are sparse anyway.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!sized) Fail("set the size of " + path);
}

void WriteDeepFile(const std::string& base, const std::vector<std::string>& parts,
                   const Bytes& bytes) {
    HANDLE file = OpenDeep(base, parts, true);
    DWORD written = 0;
    bool complete =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(file);
    if (!complete) Fail("write " + parts.back());
}

Bytes ReadDeepFile(const std::string& base, const std::vector<std::string>& parts) {
    HANDLE file = OpenDeep(base, parts, false);
    Bytes bytes;
    unsigned char chunk[4096];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr)) && got > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    CloseHandle(file);
    if (!ok) Fail("read " + parts.back());
    return bytes;
}

// The holder answers 'y' once it holds the file, and lets go when its input ends.
LockedElsewhere::LockedElsewhere(const std::string& path) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE answer[2];
    HANDLE release[2];
    if (!CreatePipe(&answer[0], &answer[1], &inherited, 0)) Fail("pipe");
    if (!CreatePipe(&release[0], &release[1], &inherited, 0)) Fail("pipe");
    SetHandleInformation(answer[0], HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(release[1], HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = release[0];
    startup.hStdOutput = answer[1];
    const std::string holder = HolderProgram();
    std::string command = "\"" + holder + "\" \"" + path + "\"";
    PROCESS_INFORMATION process{};
    bool started = CreateProcessA(holder.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &startup, &process);
    CloseHandle(answer[1]);
    CloseHandle(release[0]);
    if (!started) {
        CloseHandle(answer[0]);
        CloseHandle(release[1]);
        Fail("start " + holder);
    }
    CloseHandle(process.hThread);
    holder_ = reinterpret_cast<std::intptr_t>(process.hProcess);
    releaseChannel_ = reinterpret_cast<std::intptr_t>(release[1]);
    char held = 'n';
    DWORD got = 0;
    bool answered = ReadFile(answer[0], &held, 1, &got, nullptr) && got == 1;
    CloseHandle(answer[0]);
    if (!answered || held != 'y') {
        Release();
        throw std::runtime_error("cannot hold " + path + " open from another process");
    }
}

LockedElsewhere::~LockedElsewhere() {
    Release();
}

void LockedElsewhere::Release() {
    if (holder_ == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(releaseChannel_));
    WaitForSingleObject(reinterpret_cast<HANDLE>(holder_), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(holder_));
    holder_ = releaseChannel_ = -1;
}

int RunWithWritesFailingFrom(std::uint64_t, const std::function<int()>&) {
    throw NotPossible("Windows cannot make a process's writes fail from a chosen file offset");
}

// An access list that denies everyone keeps even an administrator from listing the folder.
int RunWithUnlistableFolder(const std::string& folder, const std::function<int()>& body) {
    SavedAccessList saved(folder);
    DenyEveryone(folder);
    if (!CannotList(folder)) {
        throw NotPossible("the folder is listed whatever its access list (Wine applies none)");
    }
    return body();
}

int RunWithFolderAsTop(const std::string& folder,
                       const std::function<int(const std::string& top)>& body) {
    const std::string drive = FreeDrive();
    if (!DefineDosDeviceA(0, drive.c_str(), folder.c_str())) Fail("map " + drive);
    struct Unmap {
        const std::string& drive;
        const std::string& folder;
        ~Unmap() {
            DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive.c_str(),
                             folder.c_str());
        }
    } unmap{drive, folder};
    if (!IsFolder(GetFileAttributesA((drive + "\\").c_str()))) {
        throw NotPossible(
            "a drive mapped to a folder does not lead to it (Wine maps drives "
            "only through its prefix)");
    }
    return body(drive);
}

}  // namespace fixture
