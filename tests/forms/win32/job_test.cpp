// Button1Click's refusals, a cancelled start, and whole jobs run from the window: encoding
// and restoring, stop, a click during the completion steps, closing.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../window_cases.h"
#include "faults.h"
#include "files.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"
#include "forms_fixture.h"
#include "long_names.h"
#include "platform/thread.h"

namespace {

using fixture::Bytes;

int BarPosition(HWND bar) {
    return static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
}

int BarMaximum(HWND bar) {
    return static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
}

class JobTest : public FormsTest {};

TEST_F(JobTest, RefusalsShowTheirMessageAndLeaveNoTrace) {
    fixture::TempFolder folder;
    const std::string file = fixture::Join(folder.Path(), "a.txt");
    fixture::WriteBytes(file, {'p', 'l', 'a', 'i', 'n'});
    for (const RefusalCase& refusal : Refusals) {
        SCOPED_TRACE(refusal.name);
        SetPath(ExpandCasePath(refusal.path, folder.Path()));
        if (!refusal.asksPasswords) {
            Click(Control(IDC_BUTTON1));
        } else {
            HWND dialog = OpenPasswordDialog();
            ASSERT_NE(dialog, nullptr);
            TypePasswords(dialog, Utf16Of(refusal.first), Utf16Of(refusal.second));
        }
        const ShownBox shown = AcceptBox(Process(), ErrorTitle);
        EXPECT_EQ(Utf8Of(shown.text), refusal.message);
        EXPECT_TRUE(shown.plain);
        EXPECT_TRUE(WaitIdle());
        EXPECT_EQ(WorkerThread, nullptr);
        EXPECT_EQ(fixture::ReadBytes(file), (Bytes{'p', 'l', 'a', 'i', 'n'}));
        EXPECT_TRUE(WaitUntil([this] { return FocusOf(Main()) == Control(IDC_EDIT1); }));
    }
}

// A mouse click puts the focus on the button, and disabling the button takes it away; the
// message that ends the start leaves it in the path box, its whole text selected, so that the
// next path typed replaces it.
TEST_F(JobTest, ARefusedStartLeavesTheFocusInThePathBox) {
    SetPath("missing");
    HWND button = Control(IDC_BUTTON1);
    HWND path = Control(IDC_EDIT1);
    ASSERT_TRUE(WaitForeground(Main()));
    RECT area{};
    GetClientRect(button, &area);
    ClickAt(button, POINT{area.right / 2, area.bottom / 2});
    AcceptBox(Process(), ErrorTitle);
    EXPECT_TRUE(WaitIdle());
    EXPECT_TRUE(WaitUntil([path] { return FocusOf(path) == path; }));
    DWORD first = 0, last = 0;
    SendMessageW(path, EM_GETSEL, reinterpret_cast<WPARAM>(&first),
                 reinterpret_cast<LPARAM>(&last));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, TextOf(path).size());
}

TEST_F(JobTest, CancelledStartLeavesNoTrace) {
    fixture::TempFolder folder;
    fixture::WriteBytes(fixture::Join(folder.Path(), "a.txt"), {'x'});
    for (const CancelledStartCase& start : CancelledStarts) {
        SCOPED_TRACE(start.name);
        Key = "before";
        SetPath(ExpandCasePath(start.path, folder.Path()));
        HWND dialog = OpenPasswordDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(std::string(TargetPath), ExpandCasePath(start.target, folder.Path()));
        EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_EDIT1)), L"");
        EXPECT_EQ(StateOfButton(), Preparing());
        // Escape does nothing; only the window's close command cancels.
        Press(VK_ESCAPE);
        Type(L"typed");
        HWND box = GetDlgItem(dialog, IDC_EDIT1);
        EXPECT_TRUE(WaitUntil([box] { return TextOf(box) == L"typed"; }));
        EXPECT_TRUE(IsWindowVisible(dialog));
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(WaitIdle());
        EXPECT_EQ(Key, "before");
        EXPECT_EQ(WorkerThread, nullptr);
        EXPECT_FALSE(HasWindow(Process(), ErrorTitle));
    }
}

TEST_F(JobTest, EncodesAndRestoresTheTarget) {
    for (const WholeJobCase& job : WholeJobs) {
        SCOPED_TRACE(job.name);
        CaseTree tree;
        SetPath(MakeWholeJobTarget(job, tree));
        for (const int run : {1, 2}) {
            const ShownBox shown = RunJob(Utf16Of(job.password));
            EXPECT_EQ(Utf8Of(shown.text), Utf8Of(FinishedText));
            EXPECT_TRUE(shown.plain);
            EXPECT_EQ(Key, job.key);
            EXPECT_TRUE(WaitIdle());
            EXPECT_TRUE(WaitUntil([this] { return BarPosition(Control(IDC_PROGRESSBAR1)) == 0; }));
            EXPECT_EQ(run == 1 ? tree.CountEncodedWith(job.key) : tree.CountUnchanged(),
                      tree.Size())
                << "run " << run;
        }
    }
}

class InterruptedJobTest : public FormsTest,
                           public ::testing::WithParamInterface<InterruptedJobCase> {
  protected:
    // Each interruption on the case's files; each counts the completion messages shown.
    // Tab from the path box to the button and Space on it, as a keyboard user starts a job:
    // the password dialog in the foreground, or null.
    HWND StartFromTheKeyboard();
    void StopFinishesTheCurrentFileOnly();
    void StartInTheGapBeforeAStoppedJobsMessageWaitsForIt();
    void SecondSpaceAfterAStopLeavesThePath();
    void ClosingDuringAJobEndsItWithoutAMessage();
    void ClickDuringCompletionLeavesTheButtonEnabled();

    const std::wstring KeyTyped = Utf16Of(InterruptedJobKey);
    CaseTree tree;
    int messages = -1;
};

TEST_P(InterruptedJobTest, LeavesWhatItsCaseSays) {
    AddEqualFiles(tree, GetParam().files);
    SetPath(tree.root.Path());
    switch (GetParam().interruption) {
        case Interruption::Stop:
            StopFinishesTheCurrentFileOnly();
            break;
        case Interruption::StartInTheGap:
            StartInTheGapBeforeAStoppedJobsMessageWaitsForIt();
            break;
        case Interruption::SecondSpaceInTheGap:
            SecondSpaceAfterAStopLeavesThePath();
            break;
        case Interruption::Close:
            ClosingDuringAJobEndsItWithoutAMessage();
            break;
        case Interruption::ClickDuringCompletion:
            ClickDuringCompletionLeavesTheButtonEnabled();
            break;
    }
    if (HasFatalFailure()) return;

    ExpectLeftAsItsCaseSays(GetParam(), messages, tree);
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptedJobTest, ::testing::ValuesIn(InterruptedJobs),
                         [](const auto& info) { return std::string(info.param.name); });

// Held at its first step of the bar, the worker is in the middle of the first file; a stop
// there lets that file finish and touches no other. Started and stopped from the keyboard:
// Tab from the path box to the button, Space; the button has the focus while the job runs,
HWND InterruptedJobTest::StartFromTheKeyboard() {
    HWND button = Control(IDC_BUTTON1);
    if (!WaitForeground(Main())) return nullptr;
    Press(VK_TAB);
    if (!WaitUntil([&] { return FocusOf(Main()) == button; })) return nullptr;
    Press(VK_SPACE);
    HWND dialog = WaitForWindow(Process(), PasswordCaption);
    return dialog != nullptr && WaitForeground(dialog) ? dialog : nullptr;
}

// Space stops it, and the completion message leaves the focus in the path box.
void InterruptedJobTest::StopFinishesTheCurrentFileOnly() {
    HWND button = Control(IDC_BUTTON1);
    // Held until the test has seen the stopping state, which the worker soon leaves.
    std::atomic<bool> release{false};
    WaitingHoldingDisplay holding([&] { return release.load(); });
    HWND dialog = StartFromTheKeyboard();
    ASSERT_NE(dialog, nullptr);
    const ButtonState preparing = StateOfButton();
    TypePasswords(dialog, KeyTyped, KeyTyped);
    ASSERT_TRUE(holding.WaitHolding());
    EXPECT_TRUE(WaitUntil([this] { return BarPosition(Control(IDC_PROGRESSBAR1)) == 1; }));
    EXPECT_TRUE(WaitUntil([this] { return StateOfButton() == ButtonState{L"СТОП", true}; }));
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(Main()) == button; }));
    ASSERT_TRUE(WaitForeground(Main()));
    const KeyReleasesTaken spaces(Main(), VK_SPACE);
    Press(VK_SPACE);
    EXPECT_TRUE(WaitUntil([this] { return StateOfButton() == ButtonState{L"ПУСК", false}; }));
    // A second press in quick succession, meant for the button, types nothing anywhere. Taken
    // before the job goes on: after, it would land on the completion message's OK.
    Press(VK_SPACE);
    ASSERT_TRUE(spaces.WaitFor(2));
    EXPECT_EQ(StopRequested.load(), 1);
    release = true;
    // The bar is filled before the message shows.
    ASSERT_NE(WaitForWindow(Process(), StateTitle), nullptr);
    HWND bar = Control(IDC_PROGRESSBAR1);
    EXPECT_EQ(BarPosition(bar), BarMaximum(bar));
    const ShownBox shown = AcceptBox(Process(), StateTitle);

    EXPECT_EQ(preparing, Preparing());
    EXPECT_EQ(Utf8Of(shown.text), Utf8Of(FinishedText));
    EXPECT_TRUE(WaitIdle());
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(Main()) == Control(IDC_EDIT1); }));
    // Tab goes from the path box to the button, and the bar is no tab stop: back to the box.
    ASSERT_TRUE(WaitForeground(Main()));
    Press(VK_TAB);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(Main()) == button; }));
    Press(VK_TAB);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(Main()) == Control(IDC_EDIT1); }));
    EXPECT_EQ(StopRequested.load(), 1);
    EXPECT_EQ(TextOf(Control(IDC_EDIT1)), Utf16Of(tree.root.Path()));
    messages = !shown.text.empty() + HasWindow(Process(), StateTitle);
}

// A job is stopped, and the button clicked again after the worker has enabled it and before
// its completion message. The next job is prepared only once the stopped one has completed,
// and then runs to its end as "СТОП": its files are all done, none left as if in use.
void InterruptedJobTest::StartInTheGapBeforeAStoppedJobsMessageWaitsForIt() {
    HWND button = Control(IDC_BUTTON1);
    std::atomic<bool> release{false};
    WaitingHoldingDisplay holding([&] { return release.load(); });
    std::atomic<bool> clickedInTheGap{false};
    holding.beforeMessage = [&] {
        if (clickedInTheGap.exchange(true)) return;
        PostMessageW(button, BM_CLICK, 0, 0);
        WaitUntil([&] { return IsWindowEnabled(button) == FALSE; });
    };
    HWND dialog = OpenPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    TypePasswords(dialog, KeyTyped, KeyTyped);
    ASSERT_TRUE(holding.WaitHolding());
    Click(button);
    EXPECT_TRUE(WaitUntil([this] { return StateOfButton() == ButtonState{L"ПУСК", false}; }));
    release = true;
    ASSERT_NE(WaitForWindow(Process(), StateTitle), nullptr);
    const bool passwordsUnderTheMessage = IsWindowVisible(dialog) != FALSE;
    const ShownBox first = AcceptBox(Process(), StateTitle);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(dialog) != FALSE; }));
    ASSERT_TRUE(WaitForeground(dialog));
    const ButtonState preparing = StateOfButton();
    TypePasswords(dialog, KeyTyped, KeyTyped);
    const ShownBox second = AcceptBox(Process(), StateTitle);

    EXPECT_TRUE(clickedInTheGap);
    EXPECT_FALSE(passwordsUnderTheMessage);
    EXPECT_EQ(preparing, Preparing());
    EXPECT_EQ(Utf8Of(first.text), Utf8Of(FinishedText));
    EXPECT_EQ(Utf8Of(second.text), Utf8Of(FinishedText));
    EXPECT_TRUE(WaitIdle());
    messages = !first.text.empty() + !second.text.empty() + HasWindow(Process(), StateTitle);
}

// Two quick Spaces on «СТОП»: the second comes once the worker has enabled the button again and
// before its completion message, and is taken by the window's thread there. It presses nothing:
// no second job, the path as it was; the message takes the next key.
void InterruptedJobTest::SecondSpaceAfterAStopLeavesThePath() {
    HWND button = Control(IDC_BUTTON1);
    WaitingHoldingDisplay holding([] { return StopRequested.load() != 0; });
    std::atomic<bool> pressedInTheGap{false};
    std::atomic<bool> takenInTheGap{false};
    std::unique_ptr<KeyReleasesTaken> spaces;
    holding.beforeMessage = [&] {
        if (pressedInTheGap.exchange(true)) return;
        Press(VK_SPACE);
        takenInTheGap = spaces->WaitFor(2);
    };
    HWND dialog = StartFromTheKeyboard();
    ASSERT_NE(dialog, nullptr);
    TypePasswords(dialog, KeyTyped, KeyTyped);
    ASSERT_TRUE(holding.WaitHolding());
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(Main()) == button; }));
    ASSERT_TRUE(WaitForeground(Main()));
    spaces = std::make_unique<KeyReleasesTaken>(Main(), VK_SPACE);
    Press(VK_SPACE);
    const ShownBox shown = AcceptBox(Process(), StateTitle);

    EXPECT_TRUE(pressedInTheGap);
    EXPECT_TRUE(takenInTheGap);
    EXPECT_EQ(Utf8Of(shown.text), Utf8Of(FinishedText));
    EXPECT_TRUE(WaitIdle());
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(Main()) == Control(IDC_EDIT1); }));
    EXPECT_EQ(TextOf(Control(IDC_EDIT1)), Utf16Of(tree.root.Path()));
    EXPECT_FALSE(HasWindow(Process(), PasswordCaption));
    messages = !shown.text.empty() + HasWindow(Process(), StateTitle);
}

// The window waits greyed, its caption saying why, until the job has ended.
void InterruptedJobTest::ClosingDuringAJobEndsItWithoutAMessage() {
    WaitingHoldingDisplay holding([] { return StopRequested.load() != 0; });
    std::wstring captionWhileWaiting;
    holding.beforeMessage = [&] { captionWhileWaiting = TextOf(Main()); };
    HWND dialog = OpenPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    TypePasswords(dialog, KeyTyped, KeyTyped);
    ASSERT_TRUE(holding.WaitHolding());
    PostMessageW(Main(), WM_SYSCOMMAND, SC_CLOSE, 0);

    // A completion message would hold the window open.
    EXPECT_TRUE(forms->WaitForEnd());
    EXPECT_EQ(Utf8Of(captionWhileWaiting), ClosingCaption);
    EXPECT_FALSE(platform::ThreadIsRunning(WorkerThread));
    messages = HasWindow(Process(), StateTitle);
}

// The worker enables the button before its completion message while the caption still reads
// "СТОП"; a click then takes the stop branch and disables it again.
void InterruptedJobTest::ClickDuringCompletionLeavesTheButtonEnabled() {
    WaitingHoldingDisplay holding([] { return true; });
    ButtonState beforeClick, afterClick;
    holding.beforeMessage = [&] {
        HWND button = Control(IDC_BUTTON1);
        beforeClick = StateOfButton();
        SendMessageW(button, BM_CLICK, 0, 0);
        afterClick = StateOfButton();
    };
    const ShownBox shown = RunJob(KeyTyped);

    EXPECT_EQ(beforeClick, (ButtonState{L"СТОП", true}));
    EXPECT_EQ(afterClick, (ButtonState{L"ПУСК", false}));
    EXPECT_EQ(Utf8Of(shown.text), Utf8Of(FinishedText));
    EXPECT_TRUE(WaitIdle());
    messages = !shown.text.empty() + HasWindow(Process(), StateTitle);
}

// Files the job must leave alone, read-only, with names too long to break, alike but for their
// numbers at the end: the completion message names ten of them, inside the work area of the
// screen, each told apart by its end.
TEST_F(JobTest, CompletionMessageWithLongNamesFitsTheWorkArea) {
    CaseTree tree;
    std::vector<std::wstring> ends;
    for (const std::string& end : MakeHeldFilesWithLongNames(tree.root.Path()))
        ends.push_back(Utf16Of(end));
    SetPath(tree.root.Path());
    const ShownBox shown = RunJob(L"k");

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(Main(), MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    EXPECT_TRUE(shown.frame.left >= work.left && shown.frame.top >= work.top &&
                shown.frame.right <= work.right && shown.frame.bottom <= work.bottom)
        << shown.frame.left << "," << shown.frame.top << " " << shown.frame.right << ","
        << shown.frame.bottom << " in " << work.right << "x" << work.bottom;
    EXPECT_LE(shown.widestWord, shown.textWidth) << Utf8Of(shown.text);
    int named = 0;
    for (const std::wstring& end : ends)
        named += shown.text.find(end + L"\n") != std::wstring::npos ||
                 shown.text.find(end + L"\r") != std::wstring::npos;
    EXPECT_EQ(named, 10) << Utf8Of(shown.text);
}

TEST_F(JobTest, ClosingWithoutAJobClosesAtOnce) {
    PostMessageW(Main(), WM_COMMAND, IDM_N5, 0);
    EXPECT_TRUE(forms->WaitForEnd());
}

// A drop as the shell hands it to a window: the dropped paths, each ended by a NUL, and one
// more NUL.
HDROP Drop(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const std::wstring& path : paths) list += path + L'\0';
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST_F(JobTest, ADropOnTheIdleWindowPutsOnePathIntoThePathBox) {
    fixture::TempFolder folder;
    const std::wstring path = Utf16Of(folder.Path());
    const struct {
        const char* name;
        std::vector<std::wstring> dropped;
        bool busy;  // the button disabled, as while a job is prepared or stopped
        bool taken;
    } drops[] = {{"one folder", {path}, false, true},
                 {"two paths", {path, path + L"\\a"}, false, false},
                 {"longer than the box", {path + L"\\" + std::wstring(500, L'a')}, false, false},
                 {"not idle", {path}, true, false}};
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.name);
        SetText(Control(IDC_EDIT1), L"before");
        EnableWindow(Control(IDC_BUTTON1), !drop.busy);
        SendMessageW(Main(), WM_DROPFILES, reinterpret_cast<WPARAM>(Drop(drop.dropped)), 0);
        EnableWindow(Control(IDC_BUTTON1), TRUE);
        EXPECT_EQ(TextOf(Control(IDC_EDIT1)), drop.taken ? drop.dropped.front() : L"before");
    }
}

}  // namespace
