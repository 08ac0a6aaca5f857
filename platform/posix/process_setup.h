#pragma once

namespace platform::posix {

// Makes the process fit for a job, once however often it is called: a lease-break notice is
// noted instead of ending the process, a write past the file-size limit fails instead of
// ending it, and the soft limit of open descriptors is raised to the hard one, since the walk
// keeps one open per folder level down to the deepest path TargetPath holds. The calls that
// open files or folders or start the worker call it first, so that no caller can forget it.
void PrepareProcess();

// Whether another process has asked for a leased file since the last ForgetLeaseBreaks. The
// notice does not say which file; one file is open at a time.
bool LeaseBreakNoticed();
void ForgetLeaseBreaks();

}  // namespace platform::posix
