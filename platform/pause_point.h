#pragma once

// Places in a job where a test may hold it, so that what it tests (another program opening the
// file, a kill, a stop, a signal) lands at exactly that point and never where the clock puts
// it. Only test programs set the hook; the programs users run leave it empty, and nothing they
// read from outside can set it.

#include <cstdint>

namespace platform {

enum class PausePlace {
    // A file about to be opened by the transform pass.
    BeforeFile,
    // A window about to be read: every window before it on this thread is in the file.
    BeforeWindow,
    // A window changed and its blocks recorded, about to be written.
    BeforeWrite,
    // A window of a give-back about to be read.
    BeforeGiveBackWindow,
};

// offset: where in the file the window begins; 0 for a file.
using PauseHook = void (*)(PausePlace place, std::uint64_t offset);
extern PauseHook TestPauseHook;

inline void PausePoint(PausePlace place, std::uint64_t offset = 0) {
    if (TestPauseHook != nullptr) TestPauseHook(place, offset);
}

}  // namespace platform
