#pragma once

// The system's list of locks and leases, /proc/locks, read in one place: a line reads
// "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 0 EOF", and a waiter's, "->" after the number,
// stands below the lock it waits for, under the same number.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/exclusive_file.h"

namespace platform::posix {

struct ListedLock {
    std::string number;  // "1:"
    bool waiting = false;
    std::string kind;  // POSIX, FLOCK, OFDLCK, LEASE
    // An open file description's lock names no process (-1).
    long long process = 0;
    std::string file;  // as ListedName writes it
};

// The list as it stands, line by line; empty where it cannot be read.
std::vector<ListedLock> ListedLocks();

// The file as the list names it: device and inode, "08:01:5678".
std::string ListedName(const FileIdentity& identity);

}  // namespace platform::posix
