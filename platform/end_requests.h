#pragma once

namespace platform {

// The system's requests that the program end (SIGTERM, SIGINT and SIGHUP on POSIX) made into
// something an event loop can wait on: a descriptor that becomes readable when one has come.
// The handlers only write to it, so the program ends in its own time, as when its window is
// closed. A signal ignored when the program started stays ignored. Returns -1 where the system
// asks through the window instead (Windows). Once per process; later calls return the same
// descriptor.
int WatchEndRequests();

// Takes what has come off the descriptor without blocking: the number of the last signal, or 0
// when none was pending.
int TakeEndRequests(int descriptor);

}  // namespace platform
