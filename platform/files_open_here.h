#pragma once

#include <cstdint>
#include <functional>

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

enum class Attempt { Opened, Refused, RefusedForNow, OpenHere };

// Makes attempts until one opens the file or refuses it for good. A file with several names may
// be refused for now only because another thread has just opened it and is about to claim it,
// or has claimed it and waits for this thread's open to go: such a refusal is asked again for a
// while before it is taken as another program's. Returns the last attempt's result.
Attempt OpenSettled(const std::function<Attempt()>& attempt);

}  // namespace platform::open_here
