#pragma once

#include <sys/types.h>

namespace platform::posix {

// Whether the open folder or file is on a file system the kernel makes up (proc, sysfs,
// devtmpfs, cgroup, debugfs and the like), whose "files" are settings and whose writes are
// commands; device is its st_dev.
bool OnPseudoFileSystem(int fd, dev_t device);

}  // namespace platform::posix
