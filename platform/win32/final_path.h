#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// Whether the file opened by this \\?\ path is the file the path names, reached through no
// link on the way: Wine shows a Linux link to a file as a plain file and opens what it leads
// to, and a folder on the way may have been swapped for a link since it was listed. Its final
// path must be that of the chosen folder (see SetChosenFolder) followed by the rest of the path,
// which the walk built from listed names; or, for a path outside the chosen folder, the path.
bool ReachedAsNamed(HANDLE file, const std::wstring& path);

}  // namespace platform::win32
