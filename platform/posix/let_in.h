#pragma once

namespace platform::posix {

// Whether the calling thread, held for a while since it last looked at the lease of the file it
// works on, now finds that the system has let another program into it: then nothing more is to
// be written to the file.
bool LetInAfterHold();

}  // namespace platform::posix
