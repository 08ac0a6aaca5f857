#include "platform/win32/final_path.h"

#include "platform/enumeration.h"
#include "platform/win32/long_path.h"

namespace platform {
namespace {

// Both with a closing backslash. Set before a pass, read by every thread of it.
std::wstring chosenFolder;
std::wstring chosenFolderFinal;

std::wstring WithClosingBackslash(std::wstring path) {
    if (!path.empty() && !path.ends_with(L'\\')) path += L'\\';
    return path;
}

// Names as the file system keeps them, on a drive letter where there is one. Empty when the
// system cannot say.
std::wstring FinalPathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);  // too small: length is the room needed
    }
}

std::wstring FinalPathOfFolder(const std::wstring& folder) {
    HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::wstring reached = FinalPathOf(handle);
    CloseHandle(handle);
    return reached;
}

}  // namespace

void SetChosenFolder(const char* folder) {
    chosenFolder = WithClosingBackslash(win32::LongPath(folder));
    chosenFolderFinal = WithClosingBackslash(FinalPathOfFolder(chosenFolder));
}

bool win32::ReachedAsNamed(HANDLE file, const std::wstring& path) {
    const std::wstring reached = FinalPathOf(file);
    if (reached.empty()) return false;
    if (chosenFolder.empty() || !path.starts_with(chosenFolder)) return reached == path;
    if (chosenFolderFinal.empty()) return false;
    const std::wstring_view rest = std::wstring_view(path).substr(chosenFolder.size());
    return reached.size() == chosenFolderFinal.size() + rest.size() &&
           reached.starts_with(chosenFolderFinal) && reached.ends_with(rest);
}

}  // namespace platform
