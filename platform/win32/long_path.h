#pragma once

#include <string>
#include <string_view>

// The back end keeps paths and names in UTF-8, as the engine does, and hands the system the
// wide form, in which a path may be as long as the file system allows.
namespace platform::win32 {

// The absolute \\?\ form of a UTF-8 path (\\?\UNC\ for a share), which the wide calls take
// at any length and as it is: "." and ".." are resolved here, separators are made
// backslashes, and names keep their trailing dots and spaces. Empty for a path that is not
// valid UTF-8 or cannot be made absolute.
std::wstring LongPath(const char* path);

// Windows' own limits on the wide form: a name of more than 255 UTF-16 units, a path of more than
// 32,767. The system does not always tell them as such (Wine tells them as a path not found), so
// they are looked for in the path itself.
bool HasNameTooLong(std::wstring_view path);
bool IsPathTooLong(std::wstring_view path);

// The UTF-8 form of a name given by the system, into `room` bytes with its terminating NUL.
// False when it does not fit or is not valid UTF-16: such a name has no UTF-8 form that
// leads back to it.
bool ToUtf8(const wchar_t* name, char* utf8, int room);

}  // namespace platform::win32
