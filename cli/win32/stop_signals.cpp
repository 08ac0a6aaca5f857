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
// The thread whose wait for the console a stop cuts short, while it waits at the prompt.
std::atomic<HANDLE> promptThread{nullptr};

BOOL WINAPI Stop(DWORD event) {
    caught = StopStatus;
    StopRequested = 1;
    if (HANDLE thread = promptThread.load(); thread != nullptr) CancelSynchronousIo(thread);
    const bool endsTheProgram =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (endsTheProgram && summaryTold != nullptr) {
        WaitForSingleObject(summaryTold, LongestWaitForTheJob);
    }
    return TRUE;
}

}  // namespace

void Catch(bool restartCalls) {
    static const bool installed = SetConsoleCtrlHandler(Stop, TRUE);
    (void)installed;
    HANDLE thread = nullptr;
    if (!restartCalls) {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0,
                        FALSE, DUPLICATE_SAME_ACCESS);
    }
    if (HANDLE before = promptThread.exchange(thread); before != nullptr) CloseHandle(before);
}

int ExitStatus() {
    return caught;
}

void Done() {
    if (summaryTold != nullptr) SetEvent(summaryTold);
}

}  // namespace stop_signals
