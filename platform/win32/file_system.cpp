#include "platform/file_system.h"

#include <windows.h>

#include "platform/win32/long_path.h"

namespace platform {

std::optional<std::uint64_t> FileSystemOf(const char* path) {
    const std::wstring name = win32::LongPath(path);
    if (name.empty()) return std::nullopt;
    // No access asked, so that a folder in use elsewhere opens too; a folder needs backup
    // semantics.
    const HANDLE folder =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(folder, &information) != 0;
    CloseHandle(folder);
    if (!known) return std::nullopt;
    return information.dwVolumeSerialNumber;
}

}  // namespace platform
