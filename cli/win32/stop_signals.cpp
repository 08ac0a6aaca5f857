#include "cli/stop_signals.h"

#include <windows.h>

#include <atomic>

#include "engine/job.h"

namespace stop_signals {
namespace {

// Ctrl+C ends a program with 130 in every shell users compare this one with.
constexpr int StopStatus = 130;
// The system ends the program once the handler of a close, logoff or shutdown returns, or some
// seconds later: until then the job may finish its file and the summary be told.
constexpr DWORD LongestWaitForTheJob = INFINITE;

std::atomic<int> caught{0};
HANDLE summaryTold = CreateEventW(nullptr, TRUE, FALSE, nullptr);

BOOL WINAPI Stop(DWORD event) {
    caught = StopStatus;
    StopRequested = 1;
    const bool endsTheProgram =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (endsTheProgram && summaryTold != nullptr) {
        WaitForSingleObject(summaryTold, LongestWaitForTheJob);
    }
    return TRUE;
}

}  // namespace

void Catch(bool) {
    static const bool installed = SetConsoleCtrlHandler(Stop, TRUE);
    (void)installed;
}

int ExitStatus() {
    return caught;
}

void Done() {
    if (summaryTold != nullptr) SetEvent(summaryTold);
}

}  // namespace stop_signals
