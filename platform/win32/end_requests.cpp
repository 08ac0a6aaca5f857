#include "platform/end_requests.h"

namespace platform {

// Windows asks a windowed program to end through its window (WM_QUERYENDSESSION, WM_CLOSE).
int WatchEndRequests() {
    return -1;
}

int TakeEndRequests(int) {
    return 0;
}

}  // namespace platform
