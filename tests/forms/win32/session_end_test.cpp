// A logout or shutdown during a job: the system asks the window whether the session may end
// (WM_QUERYENDSESSION), then tells it that it ends (WM_ENDSESSION), after which the process
// may be ended at any moment. The file at hand must be done whole by then.

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "faults.h"
#include "files.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"
#include "forms_fixture.h"
#include "platform/thread.h"

namespace {

// Many steps of the bar in it, so that a job held at its first step is in its middle.
constexpr std::size_t LargeFileSize = 4 * 1024 * 1024;

struct LargeFile {
    fixture::TempFolder folder;
    std::string path = fixture::Join(folder.Path(), "large.bin");
    fixture::Bytes plain = fixture::RandomBytes(LargeFileSize, 5);

    LargeFile() { fixture::WriteBytes(path, plain); }
    ::testing::AssertionResult DoneWhole() const {
        return fixture::SameBytes(fixture::ReadBytes(path), fixture::Encoded(plain, "k"));
    }
};

LRESULT AnswerTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0xBAD;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 20000, &answer);
    return static_cast<LRESULT>(answer);
}

std::wstring BlockReason(HWND window) {
    wchar_t reason[256] = {};
    DWORD size = 256;
    if (!ShutdownBlockReasonQuery(window, reason, &size)) return {};
    return reason;
}

// Wine keeps no reasons: its ShutdownBlockReasonQuery is a stub that ends the caller.
bool BlockReasonsAreKept() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
}

class SessionEndTest : public FormsTest {
  protected:
    // Started and held at its first step of the bar, in the middle of the file.
    void StartHeldJob(const LargeFile& file, WaitingHoldingDisplay& holding) {
        SetPath(file.path);
        HWND dialog = OpenPasswordDialog();
        ASSERT_NE(dialog, nullptr);
        TypePasswords(dialog, L"k", L"k");
        ASSERT_TRUE(holding.WaitHolding());
    }
};

TEST_F(SessionEndTest, WithoutAJobTheSessionMayEndAtOnce) {
    EXPECT_EQ(AnswerTo(Main(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(StateOfButton(), Idle());
    if (BlockReasonsAreKept()) {
        EXPECT_EQ(BlockReason(Main()), L"");
    }
}

// The session is told to wait, with the reason, until the file at hand is done; then the
// program ends as when its window is closed, without a completion message to hold it.
TEST_F(SessionEndTest, ALogoffDuringAJobWaitsForTheFileAtHandThenEnds) {
    LargeFile file;
    std::atomic<bool> release{false};
    WaitingHoldingDisplay holding([&] { return release.load(); });
    StartHeldJob(file, holding);

    EXPECT_EQ(AnswerTo(Main(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    EXPECT_TRUE(WaitUntil([] { return StopRequested.load() != 0; }));
    if (BlockReasonsAreKept()) {
        EXPECT_EQ(Utf8Of(BlockReason(Main())), "Завершается кодирование файла");
    }
    EXPECT_TRUE(IsWindow(Main()));
    release = true;

    EXPECT_TRUE(forms->WaitForEnd());
    EXPECT_FALSE(platform::ThreadIsRunning(WorkerThread));
    EXPECT_FALSE(HasWindow(Process(), StateTitle));
    EXPECT_TRUE(file.DoneWhole());
}

// The system ends the process once WM_ENDSESSION has been answered, also when it stopped
// waiting for the first answer: the answer waits for the file.
TEST_F(SessionEndTest, TheEndOfTheSessionIsAnsweredOnceTheFileAtHandIsDone) {
    LargeFile file;
    WaitingHoldingDisplay holding([] { return StopRequested.load() != 0; });
    StartHeldJob(file, holding);

    std::atomic<bool> workerEndedFirst{false};
    std::thread session([&] {
        AnswerTo(Main(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        workerEndedFirst = !platform::ThreadIsRunning(WorkerThread);
    });
    session.join();

    EXPECT_TRUE(workerEndedFirst);
    EXPECT_TRUE(file.DoneWhole());
    EXPECT_TRUE(forms->WaitForEnd());
}

// The job is over once its message shows; the message must not hold the session's end.
TEST_F(SessionEndTest, ALogoffOverTheCompletionMessageDismissesItAndEnds) {
    LargeFile file;
    WaitingHoldingDisplay holding([] { return true; });
    SetPath(file.path);
    HWND dialog = OpenPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    TypePasswords(dialog, L"k", L"k");
    ASSERT_NE(WaitForWindow(Process(), StateTitle), nullptr);

    EXPECT_EQ(AnswerTo(Main(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);

    EXPECT_TRUE(forms->WaitForEnd());
    EXPECT_FALSE(platform::ThreadIsRunning(WorkerThread));
    EXPECT_TRUE(file.DoneWhole());
}

}  // namespace
