#pragma once

#include <cstdint>

#include "platform/exclusive_file.h"

// Threads of this process each open files exclusively, so a file with several names, met by
// two threads at once under two of them, would be refused to both: each open stands in the
// way of the other's. The back ends claim such a file here before they make it exclusive; the
// thread that finds it claimed lets it go as already being handled.
namespace platform::open_here {

// False when another thread has claimed the file.
bool Claim(const FileIdentity& identity);
void Release(const FileIdentity& identity);
bool IsClaimed(const FileIdentity& identity);

// A file with several names may be refused only because another thread has just opened it
// and is about to claim it, or has claimed it and waits for this thread's open to go: how
// long the back ends go on asking before they take the refusal as another program's.
inline constexpr int RetriesForAClaim = 50;
void WaitBeforeRetrying();

}  // namespace platform::open_here
