#pragma once

#include <windows.h>

#include <string>

#include "platform/exclusive_file.h"
#include "platform/path_attributes.h"

namespace platform::win32 {

// Whether the file opened by this \\?\ path is the file the path names, reached through no
// link on the way: Wine shows a Linux link to a file as a plain file and opens what it leads
// to, and a folder on the way may have been swapped for a link since it was listed. Its final
// path must be that of the chosen folder (see SetChosenFolder) followed by the rest of the path,
// which the walk built from listed names; or, for a path outside the chosen folder, the path.
bool ReachedAsNamed(HANDLE file, const std::wstring& path);

// The folder a job's plan holds, opened to be listed, becomes the chosen folder as it is: what
// is met inside must turn out to be inside it, whatever the chosen folder's path leads to now
// (a junction given as the target may have been pointed elsewhere since the plan).
void ChooseHeldFolder(HANDLE folder, std::uint64_t volumeSerial);

// Which file or folder the handle has open: its volume's serial number and its file index. The
// path is the one it was opened by, under the policy. Asking for the volume costs Wine half a
// millisecond, the index a microsecond; so what was met inside the chosen folder through no
// link takes the chosen folder's volume, which is its own: a volume is mounted in a folder only
// through a reparse point, which the walk never enters. All zero where the system cannot tell.
NodeIdentity IdentityOf(HANDLE opened, const std::wstring& path, LinkPolicy links);

}  // namespace platform::win32
