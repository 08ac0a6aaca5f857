// The start and stop control and the job display on a fake window: the click handler's
// refusals and its states, real jobs started from it, and closing during a job.

#include "forms/start_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/job.h"
#include "fake_window.h"
#include "faults.h"
#include "files.h"
#include "forms/texts.h"
#include "holding_display.h"
#include "platform/folder_lock.h"
#include "window_cases.h"

namespace {

const std::string FinishedText = "Кодировка закончена!";
const std::string FinishedTitle = "Состояние";

// What the worker bodies below share with the test that starts them.
std::atomic<bool> releaseHeldWorker{false};
std::atomic<bool> heldWorkerEnded{false};
std::atomic<bool> recorderSawHeldWorkerEnded{false};
std::atomic<int> recorderRuns{0};
std::atomic<bool> steppingWorkerStopped{false};
std::atomic<bool> holdCompletionMessage{false};
std::string heldWorkerSawTarget;

std::uint32_t RecordingWorker(void*) {
    recorderSawHeldWorkerEnded = heldWorkerEnded.load();
    ++recorderRuns;
    return 0;
}

// A previous job in its completion steps: one more operation on the window once released.
std::uint32_t HeldWorker(void*) {
    while (!releaseHeldWorker) std::this_thread::yield();
    JobWindow->EnableButton();
    heldWorkerSawTarget = TargetPath;
    heldWorkerEnded = true;
    return 0;
}

// A stopped job's completion whose worker has not yet ended when the user clicks the button
// its last step enabled.
FakeWindow* clickedWindow = nullptr;
std::function<void()> clickButton;
std::atomic<bool> lateClickArrived{false};

std::uint32_t ClickedAfterLastStepWorker(void*) {
    JobWindow->EnableButton();
    JobWindow->ShowMessage(FinishedText.c_str(), FinishedTitle.c_str());
    JobWindow->SetButtonCaption(CaptionStart);
    clickedWindow->Post([] {
        lateClickArrived = true;
        clickButton();
    });
    while (!lateClickArrived) std::this_thread::yield();
    return 0;
}

// A job that steps the bar until it is asked to stop, then completes as the engine does. A
// stop that never comes ends it after a while, so that the test fails instead of hanging.
std::uint32_t SteppingWorker(void*) {
    JobWindow->EnableButton();
    JobWindow->SetProgressMaximum(100);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (StopRequested == 0 && std::chrono::steady_clock::now() < limit) {
        JobWindow->StepProgress(1);
        std::this_thread::yield();
    }
    steppingWorkerStopped = StopRequested != 0;
    JobWindow->EnableButton();
    while (holdCompletionMessage) std::this_thread::yield();
    JobWindow->StepProgress(JobWindow->ProgressMaximum());
    JobWindow->ShowMessage(FinishedText.c_str(), FinishedTitle.c_str());
    JobWindow->SetProgressPosition(0);
    JobWindow->SetButtonCaption(CaptionStart);
    return 0;
}

// A worker created just before the window closes, whose first step comes only after the close
// has raised the stop: it clears the stop, as the engine's job does first.
std::uint32_t LateSteppingWorker(void*) {
    while (StopRequested == 0) std::this_thread::yield();
    StopRequested = 0;
    return SteppingWorker(nullptr);
}

platform::ThreadHandle NoThread(platform::ThreadProc) {
    return nullptr;
}

bool WorkerEnded() {
    return !platform::ThreadIsRunning(WorkerThread);
}

class StartControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetJobState();
        releaseHeldWorker = false;
        heldWorkerEnded = false;
        recorderSawHeldWorkerEnded = false;
        recorderRuns = 0;
        steppingWorkerStopped = false;
        holdCompletionMessage = false;
        lateClickArrived = false;
        clickedWindow = &window;
        heldWorkerSawTarget.clear();
        window.display = &display;
        JobWindow = &display;
        file = fixture::Join(temp.Path(), "a.txt");
        fixture::WriteBytes(file, plain);
    }

    void TearDown() override {
        window.RunEventsUntil(WorkerEnded);
        EXPECT_EQ(window.droppedHandOffs, 0);
        ResetJobState();
        JobWindow = nullptr;
    }

    StartControl Control(WorkerThreads threads = {RecordingWorker}) {
        return StartControl(window, display, threads);
    }

    void TypeOnAsking(const std::string& first, const std::string& second) {
        window.onPasswordDialog = [this, first, second] {
            window.passwordBox1 = first;
            window.passwordBox2 = second;
        };
    }

    void ExpectIdle() const {
        EXPECT_EQ(window.caption, CaptionStart);
        EXPECT_TRUE(window.buttonEnabled);
    }

    // A start cancelled gives the focus back to the button that was clicked.
    void ExpectIdleWithTheFocusBack() const {
        ExpectIdle();
        EXPECT_EQ(window.focus, MainWindowView::Control::Button1);
    }

    // A message that ends a start or a job leaves the focus in the path box.
    void ExpectIdleWithTheFocusInThePathBox() const {
        ExpectIdle();
        EXPECT_EQ(window.focus, MainWindowView::Control::Edit1);
    }

    fixture::TempFolder temp;
    std::string file;
    const fixture::Bytes plain{'p', 'l', 'a', 'i', 'n'};
    FakeWindow window;
    WindowJobDisplay display{window};
};

class StartControlRefusal : public StartControlTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StartControlRefusal, ShowsItsMessageAndReturnsToIdle) {
    const RefusalCase& refusal = GetParam();
    window.path = ExpandCasePath(refusal.path, temp.Path());
    if (refusal.asksPasswords) TypeOnAsking(refusal.first, refusal.second);
    Control().Button1Click();

    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, refusal.message);
    EXPECT_EQ(window.boxes[0].title, texts::ErrorTitle);
    EXPECT_EQ(window.passwordDialogs, refusal.asksPasswords ? 1 : 0);
    if (refusal.asksPasswords) {
        EXPECT_EQ(Key, refusal.first);
    }
    ExpectIdleWithTheFocusInThePathBox();
    EXPECT_EQ(WorkerThread, nullptr);
    EXPECT_EQ(recorderRuns, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartControlRefusal, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
// A network server without a share: every share would be walked, or the pattern "\\*.*".
INSTANTIATE_TEST_SUITE_P(
    ServerRoots, StartControlRefusal,
    ::testing::Values(RefusalCase{"NoServer", "\\\\", false, "", "", WrongNameText},
                      RefusalCase{"ServerAlone", "\\\\localhost", false, "", "", WrongNameText},
                      RefusalCase{"ServerAndSeparator", "\\\\localhost\\", false, "", "",
                                  WrongNameText}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

#ifndef _WIN32
// Every spelling of the root gets the message "/" gets: the job would walk every file system.
INSTANTIATE_TEST_SUITE_P(
    RootSpellings, StartControlRefusal,
    ::testing::Values(RefusalCase{"DoubleSeparator", "//", false, "", "", WrongNameText},
                      RefusalCase{"TripleSeparator", "///", false, "", "", WrongNameText},
                      RefusalCase{"Dot", "/./", false, "", "", WrongNameText},
                      RefusalCase{"DotDot", "/..", false, "", "", WrongNameText},
                      RefusalCase{"UpFromAFolder",
                                  "FOLDER/../../../../../../../../../../../../../../../..", false,
                                  "", "", WrongNameText}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

class StartControlTarget : public StartControlTest,
                           public ::testing::WithParamInterface<CancelledStartCase> {};

TEST_P(StartControlTarget, CancelledStartLeavesNoTrace) {
    window.path = ExpandCasePath(GetParam().path, temp.Path());
    Key = "before";
    window.passwordBox1 = "old";
    window.passwordDialogAccepted = false;
    std::string targetPath, firstBox;
    std::string preparingCaption;
    bool preparingEnabled = true;
    auto preparingFocus = MainWindowView::Control::Button1;
    window.onPasswordDialog = [&] {
        preparingFocus = window.focus;
        targetPath = TargetPath;
        firstBox = window.passwordBox1;
        preparingCaption = window.caption;
        preparingEnabled = window.buttonEnabled;
        window.passwordBox1 = "typed";
    };
    Control().Button1Click();

    EXPECT_EQ(targetPath, ExpandCasePath(GetParam().target, temp.Path()));
    EXPECT_EQ(firstBox, "");
    EXPECT_EQ(preparingCaption, CaptionStop);
    EXPECT_FALSE(preparingEnabled);
    // Not the path box, where a key meant for the disabled button would replace the path.
    EXPECT_EQ(preparingFocus, MainWindowView::Control::None);
    EXPECT_EQ(Key, "before");
    EXPECT_TRUE(window.boxes.empty());
    ExpectIdleWithTheFocusBack();
    EXPECT_EQ(WorkerThread, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartControlTarget, ::testing::ValuesIn(CancelledStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// Another job walks the folder: the window says so, and asks for no password.
TEST_F(StartControlTest, AFolderAnotherJobWorksInIsRefusedWithItsOwnMessage) {
    const platform::FolderLockResult walking =
        platform::LockFolder(temp.Path().c_str(), platform::FolderHold::Exclusive);
    ASSERT_NE(walking.lock, platform::NoFolderLock);
    for (const std::string& path : {temp.Path(), file}) {
        window.path = path;
        window.boxes.clear();
        Control().Button1Click();
        ASSERT_EQ(window.boxes.size(), 1u) << path;
        EXPECT_EQ(window.boxes[0].text, texts::HeldByAnotherJobMessage) << path;
        EXPECT_EQ(window.passwordDialogs, 0) << path;
        ExpectIdleWithTheFocusInThePathBox();
    }
    platform::UnlockFolder(walking.lock);
}

// Below its finished line the message names each folder the job could not list, and why, in the
// words both windows show.
TEST_F(StartControlTest, TheCompletionMessageNamesAFolderThatCouldNotBeListedAndWhy) {
    const std::string folder = fixture::Join(temp.Path(), "docs");
    const std::string shut = fixture::Join(folder, "shut");
    fixture::MakeFolder(folder);
    fixture::MakeFolder(shut);
    window.path = folder;
    TypeOnAsking("abc", "abc");
    StartControl control = Control({});
    auto runTheJob = [&] {
        control.Button1Click();
        window.RunEventsUntil(WorkerEnded);
        if (window.boxes.size() != 1) return 1;
        return window.boxes[0].text == FinishedText + "\n\nНе удалось просмотреть папок: 1:\n" +
                                           shut + " (нет прав доступа)"
                   ? 0
                   : 2;
    };
    int result = -1;
    FIXTURE_OR_SKIP(result = fixture::RunWithUnlistableFolder(shut, runTheJob));
    ASSERT_NE(result, fixture::NotPossibleHere) << "the folder could still be listed";
    EXPECT_EQ(result, 0) << "1: not one message, 2: not the folder and why";
}

class StartControlWholeJob : public StartControlTest,
                             public ::testing::WithParamInterface<WholeJobCase> {};

// The engine's own job, from the click to the last completion step, and again to restore.
TEST_P(StartControlWholeJob, RunsToItsCompletion) {
    const WholeJobCase& job = GetParam();
    CaseTree tree;
    window.path = MakeWholeJobTarget(job, tree);
    TypeOnAsking(job.password, job.password);
    StartControl control = Control({});
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        window.boxes.clear();
        window.painted.clear();
        control.Button1Click();
        EXPECT_EQ(window.caption, CaptionStop);
        EXPECT_FALSE(window.buttonEnabled);
        window.RunEventsUntil(WorkerEnded);

        EXPECT_EQ(Key, job.key);
        EXPECT_EQ(run == 1 ? tree.CountEncodedWith(job.key) : tree.CountUnchanged(), tree.Size());
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0].text, FinishedText);
        EXPECT_EQ(window.boxes[0].title, FinishedTitle);
        // The bar was shown full before the message, and reset after it.
        const ProgressState::Values full = window.boxes[0].progress;
        EXPECT_EQ(full.minimum, 0);
        EXPECT_GT(full.maximum, 0);
        EXPECT_EQ(full.position, full.maximum);
        ASSERT_FALSE(window.painted.empty());
        EXPECT_EQ(window.painted.back(), (ProgressState::Values{0, full.maximum, 0}));
        ExpectIdleWithTheFocusInThePathBox();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartControlWholeJob, ::testing::ValuesIn(WholeJobs),
                         [](const auto& info) { return std::string(info.param.name); });

class StartControlInterruptedJob : public StartControlTest,
                                   public ::testing::WithParamInterface<InterruptedJobCase> {
  protected:
    // Each interruption of the engine's own job, held in its first file; each counts the
    // completion messages shown.
    void Stop(StartControl& control);
    void StartInTheGap(StartControl& control);
    void SecondSpaceInTheGap(StartControl& control);
    void Close(StartControl& control);

    // What Space does to the control with the focus: a click of the button, and in the path
    // box it replaces the selected text.
    void PressSpace(StartControl& control) {
        if (window.focus == MainWindowView::Control::Button1 && window.buttonEnabled)
            control.Button1Click();
        if (window.focus == MainWindowView::Control::Edit1) window.path = " ";
    }

    void SetUp() override {
        StartControlTest::SetUp();
        holding.emplace([] { return StopRequested.load() != 0; });
    }
    void TearDown() override {
        window.RunEventsUntil(WorkerEnded);
        holding.reset();
        StartControlTest::TearDown();
    }

    // Between the engine and the window's display, which the fixture's set-up makes.
    std::optional<HoldingDisplay> holding;
    int messages = -1;
};

TEST_P(StartControlInterruptedJob, LeavesWhatItsCaseSays) {
    CaseTree tree;
    AddEqualFiles(tree, GetParam().files);
    window.path = tree.root.Path();
    TypeOnAsking(InterruptedJobKey, InterruptedJobKey);
    StartControl control = Control({});
    control.Button1Click();
    window.RunEventsUntil([this] { return holding->Holding() && window.buttonEnabled; });
    EXPECT_EQ(window.caption, CaptionStop);
    EXPECT_EQ(window.focus, MainWindowView::Control::Button1);
    switch (GetParam().interruption) {
        case Interruption::Stop:
            Stop(control);
            break;
        case Interruption::StartInTheGap:
            StartInTheGap(control);
            break;
        case Interruption::SecondSpaceInTheGap:
            SecondSpaceInTheGap(control);
            break;
        case Interruption::Close:
            Close(control);
            break;
        case Interruption::ClickDuringCompletion:
            // With no file, the bar's one step, where the job is held, fills it in the
            // completion: the click there is a stop like any other.
            Stop(control);
            break;
    }
    if (HasFatalFailure()) return;

    ExpectLeftAsItsCaseSays(GetParam(), messages, tree);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartControlInterruptedJob, ::testing::ValuesIn(InterruptedJobs),
                         [](const auto& info) { return std::string(info.param.name); });

void StartControlInterruptedJob::Stop(StartControl& control) {
    control.Button1Click();
    EXPECT_EQ(StopRequested.load(), 1);
    EXPECT_EQ(window.caption, CaptionStart);
    EXPECT_FALSE(window.buttonEnabled);
    window.RunEventsUntil(WorkerEnded);
    for (const auto& box : window.boxes) EXPECT_EQ(box.text, FinishedText);
    messages = static_cast<int>(window.boxes.size());
    EXPECT_EQ(window.passwordDialogs, 1);
    ExpectIdleWithTheFocusInThePathBox();
}

// The click in the gap waits for the stopped job's message; the next job then walks all the
// files again.
void StartControlInterruptedJob::StartInTheGap(StartControl& control) {
    std::atomic<bool> clickedInTheGap{false};
    holding->beforeMessage = [&] {
        if (clickedInTheGap) return;
        window.Post([&] {
            clickedInTheGap = true;
            control.Button1Click();
        });
        while (!clickedInTheGap) std::this_thread::yield();
    };
    bool stoppedJobEndedFirst = false;
    window.onPasswordDialog = [&] {
        stoppedJobEndedFirst = WorkerEnded() && window.boxes.size() == 1;
        window.passwordBox1 = window.passwordBox2 = InterruptedJobKey;
    };
    control.Button1Click();
    window.RunEventsUntil([&] { return clickedInTheGap && WorkerEnded(); });
    EXPECT_TRUE(stoppedJobEndedFirst);
    for (const auto& box : window.boxes) EXPECT_EQ(box.text, FinishedText);
    messages = static_cast<int>(window.boxes.size());
    EXPECT_EQ(window.passwordDialogs, 2);
    ExpectIdle();
}

void StartControlInterruptedJob::SecondSpaceInTheGap(StartControl& control) {
    const std::string path = window.path;
    std::atomic<bool> pressedInTheGap{false};
    holding->beforeMessage = [&] {
        if (pressedInTheGap) return;
        window.Post([&] {
            PressSpace(control);
            pressedInTheGap = true;
        });
        while (!pressedInTheGap) std::this_thread::yield();
    };
    PressSpace(control);
    EXPECT_EQ(StopRequested.load(), 1);
    window.RunEventsUntil([&] { return pressedInTheGap && WorkerEnded(); });
    EXPECT_EQ(window.path, path);
    for (const auto& box : window.boxes) EXPECT_EQ(box.text, FinishedText);
    messages = static_cast<int>(window.boxes.size());
    EXPECT_EQ(window.passwordDialogs, 1);
    ExpectIdleWithTheFocusInThePathBox();
}

// The window waits greyed, its caption saying why, until the job has ended.
void StartControlInterruptedJob::Close(StartControl& control) {
    std::string captionWhileWaiting;
    window.onWait = [&] { captionWhileWaiting = window.windowCaption; };
    EXPECT_TRUE(control.FormClose());
    window.onWait = nullptr;
    EXPECT_TRUE(WorkerEnded());
    EXPECT_EQ(window.windowEnabledChanges, (std::vector<bool>{false, true}));
    EXPECT_EQ(captionWhileWaiting, ClosingCaption);
    EXPECT_EQ(window.windowCaption, MainWindowCaption);
    messages = static_cast<int>(window.boxes.size());
}

TEST_F(StartControlTest, StopBranchRaisesTheStopAndLeavesTheButtonDisabled) {
    window.caption = CaptionStop;
    Control().Button1Click();
    EXPECT_EQ(StopRequested.load(), 1);
    EXPECT_EQ(window.caption, CaptionStart);
    EXPECT_FALSE(window.buttonEnabled);
    EXPECT_EQ(window.passwordDialogs, 0);
}

TEST_F(StartControlTest, WorkerThatCannotBeCreatedIsReported) {
    window.path = file;
    TypeOnAsking("k", "k");
    Control({RecordingWorker, NoThread}).Button1Click();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, texts::UnknownErrorMessage);
    ExpectIdleWithTheFocusInThePathBox();
    EXPECT_EQ(WorkerThread, nullptr);
}

TEST_F(StartControlTest, ErrorWhileStartingIsReported) {
    window.path = file;
    window.onPasswordDialog = [] { throw std::runtime_error("dialog failed"); };
    Control().Button1Click();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, texts::UnknownErrorMessage);
    EXPECT_EQ(window.boxes[0].title, texts::ErrorTitle);
    ExpectIdleWithTheFocusInThePathBox();
}

// The previous worker still has an operation for the window when the new start comes: the
// window carries it out while it waits, and fills the job state only once the old one has ended.
TEST_F(StartControlTest, StartWaitsForAWorkerStillFinishing) {
    std::strcpy(TargetPath, "previous");
    WorkerThread = platform::CreateThread(HeldWorker);
    window.path = file;
    window.onWait = [] { releaseHeldWorker = true; };
    bool heldWorkerEndedFirst = false;
    window.onPasswordDialog = [&] {
        heldWorkerEndedFirst = heldWorkerEnded && WorkerEnded();
        window.passwordBox1 = window.passwordBox2 = "k";
    };
    Control().Button1Click();
    window.RunEventsUntil(WorkerEnded);
    EXPECT_TRUE(heldWorkerEndedFirst);
    EXPECT_EQ(heldWorkerSawTarget, "previous");
    EXPECT_EQ(recorderRuns, 1);
    EXPECT_TRUE(recorderSawHeldWorkerEnded);
    EXPECT_TRUE(window.boxes.empty());
}

// A job is stopped, and the button clicked again in the gap after the worker has enabled it
// and before its completion message. That click starts the next job only once the stopped
// one has completed: its last steps must not turn the new job's button back to "ПУСК", and a
// click on the new job's button must stop it, not start a third over its walk.
TEST_F(StartControlTest, StartInTheGapBeforeAStoppedJobsMessageWaitsForIt) {
    window.path = file;
    TypeOnAsking("k", "k");
    StartControl control = Control({SteppingWorker});
    auto runUntilEnabled = [this] {
        window.RunEventsUntil([this] { return window.buttonEnabled; });
    };
    control.Button1Click();
    runUntilEnabled();
    holdCompletionMessage = true;
    control.Button1Click();
    ASSERT_EQ(window.caption, CaptionStart);
    ASSERT_FALSE(window.buttonEnabled);
    EXPECT_EQ(window.focus, MainWindowView::Control::None);
    runUntilEnabled();
    ASSERT_TRUE(window.boxes.empty());

    bool stoppedJobEndedFirst = false;
    std::string captionOnceOldStepsDone;
    bool enabledOnceOldStepsDone = true;
    window.onPasswordDialog = [&] {
        stoppedJobEndedFirst = WorkerEnded() && window.boxes.size() == 1;
        // As the dialog's own event loop would carry out the stopped job's last steps.
        window.RunEventsUntil(WorkerEnded);
        captionOnceOldStepsDone = window.caption;
        enabledOnceOldStepsDone = window.buttonEnabled;
        window.passwordBox1 = window.passwordBox2 = "k";
    };
    holdCompletionMessage = false;
    control.Button1Click();
    EXPECT_TRUE(stoppedJobEndedFirst);
    EXPECT_EQ(captionOnceOldStepsDone, CaptionStop);
    EXPECT_FALSE(enabledOnceOldStepsDone);

    runUntilEnabled();
    EXPECT_EQ(window.caption, CaptionStop);
    EXPECT_EQ(window.focus, MainWindowView::Control::Button1);
    window.onPasswordDialog = [] { ADD_FAILURE() << "a third job prepared over a running one"; };
    control.Button1Click();
    EXPECT_EQ(StopRequested.load(), 1);
    window.RunEventsUntil(WorkerEnded);
    EXPECT_EQ(window.passwordDialogs, 2);
    EXPECT_EQ(window.boxes.size(), 2u);
    ExpectIdle();
}

// The click that waits is the one start; another, while the old worker ends, is not a second.
TEST_F(StartControlTest, ClickWhileAStartWaitsIsNoSecondStart) {
    WorkerThread = platform::CreateThread(ClickedAfterLastStepWorker);
    window.path = file;
    TypeOnAsking("k", "k");
    StartControl control = Control();
    clickButton = [&control] { control.Button1Click(); };
    control.Button1Click();
    window.RunEventsUntil(WorkerEnded);
    EXPECT_TRUE(lateClickArrived);
    EXPECT_EQ(window.passwordDialogs, 1);
    EXPECT_EQ(recorderRuns, 1);
}

TEST_F(StartControlTest, ClosingWithoutAJobClosesAtOnce) {
    EXPECT_TRUE(Control().FormClose());
    EXPECT_TRUE(window.windowEnabledChanges.empty());
    EXPECT_EQ(StopRequested.load(), 0);
}

// Closing raises the stop and waits, the window disabled, carrying out the worker's
// operations; the completion message would hold the shutdown, so it is not shown.
TEST_F(StartControlTest, ClosingDuringAJobStopsItAndSkipsTheMessage) {
    window.caption = CaptionStop;
    window.buttonEnabled = false;
    WorkerThread = platform::CreateThread(SteppingWorker);
    window.onMessage = [] { ADD_FAILURE() << "completion message shown while closing"; };
    EXPECT_TRUE(Control().FormClose());

    EXPECT_TRUE(WorkerEnded());
    EXPECT_TRUE(steppingWorkerStopped);
    EXPECT_EQ(window.windowEnabledChanges, (std::vector<bool>{false, true}));
    EXPECT_EQ(StopRequested.load(), 1);
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_FALSE(display.Closing());
    ExpectIdle();
    ASSERT_FALSE(window.painted.empty());
    EXPECT_EQ(window.painted.back().position, 0);
}

TEST_F(StartControlTest, ClosingBeforeTheWorkersFirstStepStillStopsIt) {
    window.caption = CaptionStop;
    window.buttonEnabled = false;
    WorkerThread = platform::CreateThread(LateSteppingWorker);
    window.onMessage = [] { ADD_FAILURE() << "completion message shown while closing"; };
    EXPECT_TRUE(Control().FormClose());

    EXPECT_TRUE(WorkerEnded());
    EXPECT_TRUE(steppingWorkerStopped);
    EXPECT_TRUE(window.boxes.empty());
}

// Progress costs the worker no hand-off: it steps while the window handles nothing at all.
TEST_F(StartControlTest, ProgressNeverWaitsForTheWindow) {
    std::thread worker([this] {
        display.SetProgressMinimum(0);
        display.SetProgressMaximum(50);
        for (int step = 0; step < 60; ++step) display.StepProgress(1);
        EXPECT_EQ(display.ProgressMaximum(), 50);
    });
    worker.join();
    EXPECT_TRUE(window.painted.empty());
    window.HandleEvents();
    EXPECT_EQ(window.painted, (std::vector<ProgressState::Values>{{0, 50, 50}}));
}

}  // namespace
