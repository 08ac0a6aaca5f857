#pragma once

#include <string>

#include "platform/exclusive_file.h"

namespace platform::posix {

// The file as the system's list of locks names it: device and inode, "08:01:5678".
std::string ListedName(const FileIdentity& identity);

// Whether the calling thread, held for a while since it last looked at the lease of the file it
// works on, now finds that the system has let another program into it: then nothing more is to
// be written to the file.
bool LetInAfterHold();

}  // namespace platform::posix
