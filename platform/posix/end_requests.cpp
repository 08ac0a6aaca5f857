#include "platform/end_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/posix/inherited_signals.h"

namespace platform {
namespace {

constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

int writeEnd = -1;

// Only what is safe in a handler: one write, errno kept for the code it interrupted. A full
// pipe already holds a request, so a lost byte loses nothing.
void NoteEndRequest(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(writeEnd, &number, 1);
    errno = savedErrno;
}

int OpenPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = NoteEndRequest;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : EndSignals) {
        if (!posix::IgnoredSinceStart(signal)) sigaction(signal, &action, nullptr);
    }
    return ends[0];
}

}  // namespace

int WatchEndRequests() {
    static std::once_flag opened;
    static int readEnd = -1;
    std::call_once(opened, [] { readEnd = OpenPipe(); });
    return readEnd;
}

int TakeEndRequests(int descriptor) {
    int last = 0;
    unsigned char numbers[64];
    ssize_t count;
    while ((count = read(descriptor, numbers, sizeof numbers)) > 0) last = numbers[count - 1];
    return last;
}

}  // namespace platform
