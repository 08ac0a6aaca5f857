#include "faults.h"

#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>
#include <winioctl.h>

#include <atomic>
#include <filesystem>

#include "platform/path_limits.h"

namespace fixture {
namespace {

// Takes the calling thread's last error code, so it describes the latest system call that set one.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

bool IsFolder(DWORD attributes) {
    // The invalid value has all its bits set and would pass the test for a folder, so it is ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring Wide(const std::string& utf8) {
    // The u8string tells the path that the bytes are UTF-8; a plain string would be read in the
    // system's code page.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// GetFullPathNameW for a relative path only, since it cuts trailing dots and spaces off
// names; not the standard library, which takes a share's path for one on the current drive.
std::wstring Absolute(const std::string& path) {
    const std::wstring wide = Wide(path);
    // Paths that begin with two backslashes, or with a drive and a backslash, are returned
    // untouched. One like C:name still depends on the current folder and goes on.
    if (wide.starts_with(L"\\\\") || (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\'))
        return wide;
    // Asked without a buffer, the call returns the size with the terminating null; with one, the
    // length without it. For "a" in C:\t that is 7 and then 6, so the resize cuts the null off.
    std::wstring absolute(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
    absolute.resize(GetFullPathNameW(wide.c_str(), static_cast<DWORD>(absolute.size()),
                                     absolute.data(), nullptr));
    return absolute;
}

std::wstring LongPath(const std::string& path) {
    return SystemPath(path).wstring();
}

std::string Utf8(const std::wstring& wide) {
    std::u8string utf8 = std::filesystem::path(wide).u8string();
    return std::string(utf8.begin(), utf8.end());
}

struct Entry {
    std::wstring name;
    DWORD attributes;
};

// A folder that cannot be listed gives no entries, just like an empty one.
std::vector<Entry> EntriesIn(const std::wstring& folder) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return entries;
    // The first entry has arrived with the handle, so it is handled before the next is asked for.
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back({name, found.dwFileAttributes});
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return entries;
}

// Read-only entries are made writable first, since Windows deletes none.
bool RemoveEntry(const std::wstring& path, DWORD attributes) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // A link to a folder has the folder attribute too and goes through RemoveDirectoryW, which
    // removes the link and not its target.
    return IsFolder(attributes) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
}

// Links and junctions to folders are not entered, or a removal would reach files outside the tree.
bool IsFolderToEnter(DWORD attributes) {
    return IsFolder(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Without recursion, since a test may nest folders deeper than a stack holds: the path goes
// down into a sub-folder while there is one, and up again once it has removed a folder that
// had none. It gives up on the first entry that cannot be removed.
void RemoveTree(const std::wstring& top) {
    DWORD attributes = GetFileAttributesW(top.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!IsFolderToEnter(attributes)) {
        RemoveEntry(top, attributes);
        return;
    }
    // For top\a\b the path becomes top\a, then top\a\b. With b removed it goes back to top\a,
    // lists that anew, removes it, and ends with top.
    std::wstring path = top;
    for (;;) {
        bool descended = false;
        for (const Entry& entry : EntriesIn(path)) {
            std::wstring inner = path + L"\\" + entry.name;
            if (IsFolderToEnter(entry.attributes)) {
                path = inner;
                descended = true;
                // The listing belongs to the folder just left, so it is dropped and the loop
                // starts again in the sub-folder.
                break;
            }
            // Going on would never end, since the entry would turn up in each new listing.
            if (!RemoveEntry(inner, entry.attributes)) return;
        }
        if (descended) continue;
        // Reached when no sub-folder is left and the other entries are gone, so the folder is
        // empty.
        if (!RemoveEntry(path, GetFileAttributesW(path.c_str())) || path == top) return;
        // Cuts off the last name, which leads to the parent.
        path.resize(path.find_last_of(L'\\'));
    }
}

void MoveOrFail(const std::wstring& from, const std::wstring& to) {
    if (!MoveFileW(from.c_str(), to.c_str())) Fail("move " + Utf8(from));
}

// The folders that are missing are made from the innermost out beside the top and moved into
// place at once: Wine looks a path that does not exist yet up name by name, so that making a
// chain of folders one below the other would take time in the cube of its depth.
void MakeFolders(const std::string& base, const std::vector<std::string>& folders) {
    std::string existing = base;
    std::size_t made = 0;
    // Steps over the folders that exist; `made` ends as the index of the first missing one.
    while (made < folders.size() &&
           IsFolder(GetFileAttributesW(LongPath(Join(existing, folders[made])).c_str()))) {
        existing = Join(existing, folders[made++]);
    }
    if (made == folders.size()) return;
    // Both helpers lie in the base, so that moving them into place is a rename on the same volume.
    const std::wstring inner = LongPath(Join(base, "~folders-being-made"));
    const std::wstring outer = LongPath(Join(base, "~folder-around-them"));
    if (!CreateDirectoryW(inner.c_str(), nullptr)) Fail("create folder " + folders.back());
    // With a, b, c, d all missing, `inner` starts as the later d. The rounds for i = 3, 2, 1 put
    // it into a new folder under the names d, c and b, and that folder becomes `inner`. The move
    // after the loop then names the outermost one a, with b\c\d inside.
    for (std::size_t i = folders.size() - 1; i > made; --i) {
        if (!CreateDirectoryW(outer.c_str(), nullptr)) Fail("create folder " + folders[i - 1]);
        MoveOrFail(inner, outer + L"\\" + Wide(folders[i]));
        // Frees the name of `outer` for the next round.
        MoveOrFail(outer, inner);
    }
    MoveOrFail(inner, LongPath(Join(existing, folders[made])));
}

// The caller must close the handle. `parts` must not be empty, since its last element is the file.
HANDLE OpenDeep(const std::string& base, const std::vector<std::string>& parts, bool writing) {
    std::string path = base;
    for (const auto& part : parts) path = Join(path, part);
    // Checked before folders are made, so a path that is too long leaves nothing behind.
    if (writing && path.size() > LongestOpenablePath()) {
        throw NotPossible("the system has no path of " + std::to_string(path.size()) +
                          " bytes here; it opens " + std::to_string(LongestOpenablePath()));
    }
    if (writing) MakeFolders(base, {parts.begin(), parts.end() - 1});
    HANDLE file =
        CreateFileW(LongPath(path).c_str(), writing ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                    writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("open " + parts.back());
    return file;
}

// CREATE_NEW refuses an existing file, so the probe never deletes one that was there before.
bool CanCreate(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    DeleteFileW(path.c_str());
    return true;
}

// The file holder waits beside the test program that uses it.
std::wstring HolderProgram() {
    wchar_t own[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring path(own, length);
    // The + 1 keeps the backslash, so the name can be appended directly.
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"vespra_file_holder.exe";
}

// Keeps a copy of a path's access list and puts it back when it goes out of scope, also when an
// exception leaves that scope.
class SavedAccessList {
  public:
    explicit SavedAccessList(const std::string& path) : path_(LongPath(path)) {
        DWORD needed = 0;
        // This call is expected to fail and only reports the size; the second one fetches the
        // list. A size of 0 means that even the question was refused.
        GetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
        saved_.resize(needed);
        if (needed == 0 || !GetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION,
                                             saved_.data(), needed, &needed)) {
            throw NotPossible("the access list of " + path + " cannot be read here");
        }
    }
    ~SavedAccessList() {
        SetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, saved_.data());
    }
    // A copy would restore the list a second time.
    SavedAccessList(const SavedAccessList&) = delete;
    SavedAccessList& operator=(const SavedAccessList&) = delete;

  private:
    std::wstring path_;
    std::vector<unsigned char> saved_;
};

void DenyEveryone(const std::string& path) {
    PSECURITY_DESCRIPTOR denied = nullptr;
    // The text is in the system's notation for access lists: P shuts inherited entries out, and
    // the single entry denies full access to everyone.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(D;;FA;;;WD)", SDDL_REVISION_1,
                                                              &denied, nullptr)) {
        Fail("make an access list");
    }
    bool set = SetFileSecurityW(LongPath(path).c_str(), DACL_SECURITY_INFORMATION, denied);
    // The conversion allocated the descriptor, so it is freed before the result is checked and may
    // throw.
    LocalFree(denied);
    if (!set) throw NotPossible("the access list of " + path + " cannot be set here");
}

// The access list may be set and still have no effect, so the listing itself is tried.
bool CannotList(const std::string& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(LongPath(FolderPattern(folder)).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return true;
    FindClose(find);
    return false;
}

std::string FreeDrive() {
    // Bit 0 stands for drive A, so P is bit 15. The letter is not reserved by this; it is free
    // only at the moment of asking.
    DWORD used = GetLogicalDrives();
    for (char letter = 'P'; letter <= 'Y'; ++letter) {
        if ((used & (1u << (letter - 'A'))) == 0) return std::string(1, letter) + ":";
    }
    throw NotPossible("no drive letter is free");
}

}  // namespace

// C:\t becomes \\?\C:\t, and \\server\share becomes \\?\UNC\server\share. The prefix also stops
// the system from tidying names up. A path that has it already must not be passed in, as its two
// backslashes would make it look like a share.
std::filesystem::path SystemPath(const std::string& path) {
    const std::wstring absolute = Absolute(path);
    if (absolute.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

// In UTF-8, which the single-byte calls would not give for a user name outside the ANSI code
// page.
TempFolder::TempFolder() {
    // Counts for the whole process, so that folders made by several threads differ; the process
    // number keeps test programs apart.
    static std::atomic<unsigned> made{0};
    wchar_t base[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, base);
    // A length above the buffer is the size that would be needed, not that of a path.
    if (length == 0 || length > MAX_PATH) Fail("GetTempPath");
    for (;;) {
        std::string path = Utf8(std::wstring(base, length)) + "vespra-test-" +
                           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
        if (CreateDirectoryW(LongPath(path).c_str(), nullptr)) {
            path_ = path;
            return;
        }
        // A folder left by an earlier process with the same number is passed over, and the next
        // count is tried.
        if (GetLastError() != ERROR_ALREADY_EXISTS) Fail("create " + path);
    }
}

StateFolder::StateFolder() {
    const wchar_t* before = _wgetenv(L"LOCALAPPDATA");
    hadBefore_ = before != nullptr;
    // Copied before the variable is changed, since the pointer leads into the environment itself.
    if (hadBefore_) before_ = Utf8(before);
    _wputenv_s(L"LOCALAPPDATA", Wide(home_.Path()).c_str());
}

StateFolder::~StateFolder() {
    _wputenv_s(L"LOCALAPPDATA", hadBefore_ ? Wide(before_).c_str() : L"");
}

std::string StateFolder::RecordFolder() const {
    return home_.Path() + "\\Vespra";
}

TempFolder::~TempFolder() {
    RemoveTree(LongPath(path_));
}

// Windows takes 32,767 UTF-16 units, Wine as many bytes as Linux gives the path it maps the
// Windows path to: the limit is asked of the system. Folders of long names are made until one
// no longer can be, and the longest name a file can have below the last is then found.
std::size_t LongestOpenablePath() {
    // Measured on the first call and kept, because it creates real folders. The temporary folder
    // is removed when the measuring ends.
    static const std::size_t longest = [] {
        TempFolder temp;
        std::string folder = temp.Path();
        // Long names reach the limit in few steps, and 200 stays below the 255 units that a single
        // name may have.
        const std::string nextFolder(200, 'd');
        while (folder.size() < platform::PathCapacity &&
               CreateDirectoryW(LongPath(Join(folder, nextFolder)).c_str(), nullptr)) {
            folder = Join(folder, nextFolder);
        }
        std::size_t fits = 0;
        std::size_t tooLong = 256;
        // A name of `fits` characters works and one of `tooLong` does not, and the gap is halved
        // each time. If 100 is the longest, 128 fails, 64 and 96 fit, 112 and 104 fail, and 100
        // fits; 102 and 101 then fail and end the search.
        while (tooLong - fits > 1) {
            std::size_t name = (fits + tooLong) / 2;
            (CanCreate(LongPath(Join(folder, std::string(name, 'f')))) ? fits : tooLong) = name;
        }
        // The 1 is the backslash before the file name.
        return folder.size() + 1 + fits;
    }();
    return longest;
}

// C:\t becomes \\localhost\C$\t: the drive letter with a dollar sign names the share, and the rest
// follows from the third character. The folder must therefore be on a lettered drive.
std::string ThroughShare(const std::string& folder) {
    std::string absolute = Utf8(Absolute(folder));
    std::string share = "\\\\localhost\\" + absolute.substr(0, 1) + "$";
    if (!IsFolder(GetFileAttributesW(LongPath(share + absolute.substr(2)).c_str()))) {
        throw NotPossible("there is no administrative share " + share +
                          " (Wine has one only where its prefix maps dosdevices/unc/localhost)");
    }
    return share + absolute.substr(2);
}

std::string OnCurrentDrive(const std::string& name) {
    // The first two characters are the drive, such as C:, so `name` should begin with a backslash
    // to count from the top of that drive.
    return Utf8(std::filesystem::current_path().wstring()).substr(0, 2) + name;
}

void RefuseWhereDeepPathsAreSlow() {
    // Wine's ntdll exports this function and Windows' own does not, which tells the two apart.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
        throw NotPossible(
            "Wine looks every name of a path up in turn: a walk 2,000 folders deep takes minutes");
    }
}

void MakeReadOnly(const std::string& path) {
    const std::wstring wide = LongPath(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    // The attribute is added to those the file has, which would otherwise be lost.
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        !SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
        Fail("make read-only " + path);
    }
}

// Wine answers that it made the link and makes nothing; Windows makes one only with the
// privilege or in developer mode.
void MakeSymbolicLink(const std::string& target, const std::string& link) {
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    // Windows has separate links for files and folders, so the kind is taken from the target,
    // which must exist by now if it is a folder.
    if (IsFolder(GetFileAttributesW(LongPath(target).c_str())))
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    bool made = CreateSymbolicLinkW(LongPath(link).c_str(), Wide(target).c_str(), flags);
    // These are the attributes of the link itself, where the reparse point shows that it is one.
    DWORD attributes = GetFileAttributesW(LongPath(link).c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        throw NotPossible(
            "no symbolic link was made (Wine makes none; Windows only with the privilege or in "
            "developer mode)");
    }
}

void MakeHardLink(const std::string& existing, const std::string& link) {
    // The new name comes first here, the other way round than in this function's own parameters.
    if (!CreateHardLinkW(LongPath(link).c_str(), LongPath(existing).c_str(), nullptr))
        Fail("link " + link);
}

void MakeFifo(const std::string&) {
    throw NotPossible("Windows has no FIFOs in its file system");
}

void MakeSparseFile(const std::string& path, std::uint64_t size) {
    HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("create " + path);
    DWORD ignored = 0;
    // Without it NTFS writes the zeros; Wine's files are sparse anyway.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // The end is set at the file pointer, so moving the pointer gives the size without writing
    // data.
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
    // At the end of the file the call succeeds with 0 bytes, so `ok` stays true and only a real
    // error makes it false.
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr)) && got > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    CloseHandle(file);
    if (!ok) Fail("read " + parts.back());
    return bytes;
}

// The holder answers 'y' once it holds the file, and lets go when its input ends.
LockedElsewhere::LockedElsewhere(const std::string& path) {
    // The holder must inherit its ends of the pipes, so the handles are made inheritable.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE answer[2];
    HANDLE release[2];
    if (!CreatePipe(&answer[0], &answer[1], &inherited, 0)) Fail("pipe");
    if (!CreatePipe(&release[0], &release[1], &inherited, 0)) Fail("pipe");
    // The ends used here are taken out again. If the holder inherited the writing end of
    // `release`, its input would never end.
    SetHandleInformation(answer[0], HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(release[1], HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = release[0];
    startup.hStdOutput = answer[1];
    const std::wstring holder = HolderProgram();
    // The quotes keep a path with spaces in one argument. The string is not const because
    // CreateProcessW may write into it.
    std::wstring command = L"\"" + holder + L"\" \"" + LongPath(path) + L"\"";
    PROCESS_INFORMATION process{};
    bool started = CreateProcessW(holder.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &startup, &process);
    // With this copy closed, the read below ends if the holder dies without answering.
    CloseHandle(answer[1]);
    CloseHandle(release[0]);
    if (!started) {
        CloseHandle(answer[0]);
        CloseHandle(release[1]);
        Fail("start " + Utf8(holder));
    }
    CloseHandle(process.hThread);
    // Stored before the answer is read, so that Release can stop the holder if it failed.
    holder_ = reinterpret_cast<std::intptr_t>(process.hProcess);
    releaseChannel_ = reinterpret_cast<std::intptr_t>(release[1]);
    char held = 'n';
    DWORD got = 0;
    bool answered = ReadFile(answer[0], &held, 1, &got, nullptr) && got == 1;
    CloseHandle(answer[0]);
    if (!answered || held != 'y') {
        // The destructor does not run for a constructor that throws.
        Release();
        throw std::runtime_error("cannot hold " + path + " open from another process");
    }
}

LockedElsewhere::~LockedElsewhere() {
    Release();
}

// The channel is closed first, or the wait would never end. Once the process is gone the file is
// free for the caller, and -1 makes a later call do nothing.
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
    // Saved before the list is replaced; the destructor restores it after the body and also when a
    // check below throws.
    SavedAccessList saved(folder);
    DenyEveryone(folder);
    if (!CannotList(folder)) {
        throw NotPossible("the folder is listed whatever its access list (Wine applies none)");
    }
    return body();
}

// Test programs run side by side: a letter one of them finds free may be mapped by another
// before it maps it, so they take the letters one at a time.
class DriveLettersHeld {
  public:
    DriveLettersHeld() : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\VespraTestDriveLetters")) {
        if (mutex_ == nullptr) Fail("drive letters' mutex");
        WaitForSingleObject(mutex_, INFINITE);
    }
    ~DriveLettersHeld() {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    DriveLettersHeld(const DriveLettersHeld&) = delete;
    DriveLettersHeld& operator=(const DriveLettersHeld&) = delete;

  private:
    HANDLE mutex_;
};

int RunWithFolderAsTop(const std::string& folder,
                       const std::function<int(const std::string& top)>& body) {
    const DriveLettersHeld held;
    const std::string drive = FreeDrive();
    const std::wstring wideDrive = Wide(drive);
    const std::wstring target = Wide(folder);
    if (!DefineDosDeviceW(0, wideDrive.c_str(), target.c_str())) Fail("map " + drive);
    struct Unmap {
        const std::wstring& drive;
        const std::wstring& target;
        ~Unmap() {
            DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive.c_str(),
                             target.c_str());
        }
    } unmap{wideDrive, target};
    if (!IsFolder(GetFileAttributesW((wideDrive + L"\\").c_str()))) {
        throw NotPossible(
            "a drive mapped to a folder does not lead to it (Wine maps drives "
            "only through its prefix)");
    }
    return body(drive);
}

}  // namespace fixture
