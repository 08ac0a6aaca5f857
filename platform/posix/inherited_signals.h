#pragma once

#include <signal.h>

namespace platform::posix {

// Whether the signal is ignored, as nohup leaves SIGHUP and a shell SIGINT for a program it
// runs in the background: whoever started the program wants it to live on, so a signal found
// ignored before the program catches it stays ignored.
inline bool IgnoredSinceStart(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace platform::posix
