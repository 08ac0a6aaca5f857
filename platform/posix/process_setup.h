#pragma once

#include <cstdint>

namespace platform::posix {

// Makes the process fit for a job, once however often it is called: a lease-break notice is
// noted instead of ending the process, a write past the file-size limit fails instead of
// ending it, and the soft limit of open descriptors is raised to the hard one, since the walk
// keeps one open per folder level down to the deepest path TargetPath holds. The calls that
// open files or folders or start the worker call it first, so that no caller can forget it.
void PrepareProcess();

// How many times another process has asked for a file leased here. The notice does not say
// which file: a count that has grown since a file was leased means one of the files open now.
std::uint64_t LeaseBreaksSoFar();

}  // namespace platform::posix
