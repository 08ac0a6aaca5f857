#pragma once

// Whether a file's writes will fit, told before the open makes it exclusive: the length the
// process may write, and the room the file system has for what the writes take.

#include <sys/stat.h>

namespace platform::posix {

// A write that fails halfway is given back, but one that can be seen not to fit is never begun.
// fd: the file, or the folder it is in.
bool WritesFit(int fd, const struct stat& status);

}  // namespace platform::posix
