#include "forms/start_control.h"

#include <cstring>
#include <exception>
#include <string>

#include "engine/job.h"
#include "forms/button_focus.h"
#include "forms/texts.h"
#include "forms/worker_state.h"
#include "platform/path_attributes.h"
#include "platform/path_limits.h"

namespace {

constexpr char FolderPattern[] = "*.*";
// The separator, the pattern and the terminating NUL.
constexpr std::size_t FolderPatternRoom = sizeof(FolderPattern) + 1;

void AppendFolderPattern() {
    const std::size_t length = std::strlen(TargetPath);
    TargetPath[length] = platform::PathSeparator;
    std::memcpy(TargetPath + length + 1, FolderPattern, sizeof(FolderPattern));
}

}  // namespace

StartControl::StartControl(MainWindowView& window, WindowJobDisplay& jobDisplay,
                           WorkerThreads workerThreads)
    : view(window), display(jobDisplay), threads(workerThreads) {}

void StartControl::Button1Click() {
    if (waitingForWorker) return;
    // A start that goes no further gives the focus back.
    focusBeforeClick = view.FocusedControl();
    DisableButton(view);
    if (view.ButtonCaption() == texts::StopCaption) {
        StopRequested = 1;
        view.SetButtonCaption(texts::StartCaption);
        return;
    }
    // A click in the gap after a stopped worker has enabled the button and before its last
    // steps: the job state is the worker's until it has ended, and its last steps set the
    // caption and the button, which from here on are the next job's.
    WaitForWorker();
    DisableButton(view);
    view.SetButtonCaption(texts::StopCaption);
    FillTargetPath();
    try {
        StartJob();
    } catch (const std::exception&) {
        view.ShowMessage(texts::UnknownErrorMessage, texts::ErrorTitle);
        ReturnToIdle();
    }
}

void StartControl::FillTargetPath() {
    std::string path = view.PathText();
    if (!path.empty() && path.back() == platform::PathSeparator) path.pop_back();
    // Edit1's 500 characters always fit. Should a path ever not, it must not be cut to a
    // shorter one that names some other folder: it names nothing instead.
    if (path.size() + FolderPatternRoom > platform::PathCapacity) path.clear();
    std::memcpy(TargetPath, path.data(), path.size());
    TargetPath[path.size()] = '\0';
}

void StartControl::StartJob() {
    const platform::PathAttributes target = platform::AttributesOf(TargetPath);
    // "/" was refused by losing its separator; every other spelling of it is refused alike: a
    // job there would walk every file system of the machine, which no user means by one path.
    if (!target.exists || target.isFileSystemRoot) {
        view.ShowMessage(texts::WrongNameMessage, texts::ErrorTitle);
        ReturnToIdle();
        return;
    }
    if (target.isDirectory) AppendFolderPattern();
    if (!AskForKey()) {
        ReturnToIdle();
        return;
    }
    platform::ReleaseThread(WorkerThread);
    WorkerThread = threads.create(threads.body);
    // Without a worker nobody would ever enable the button again.
    if (WorkerThread == nullptr) {
        view.ShowMessage(texts::UnknownErrorMessage, texts::ErrorTitle);
        ReturnToIdle();
    }
}

bool StartControl::AskForKey() {
    view.ClearPasswords();
    if (!view.AskPasswords()) return false;
    Key = view.FirstPassword();
    const std::string confirmation = view.SecondPassword();
    if (Key == confirmation && !confirmation.empty()) return true;
    view.ShowMessage(texts::MismatchMessage, texts::ErrorTitle);
    return false;
}

void StartControl::ReturnToIdle() {
    view.SetButtonCaption(texts::StartCaption);
    view.SetButtonEnabled(true);
    view.SetFocusedControl(focusBeforeClick);
}

bool StartControl::IsIdle() const {
    return view.ButtonEnabled() && view.ButtonCaption() == texts::StartCaption;
}

bool StartControl::FormClose() {
    if (display.Closing()) return false;
    if (!WorkerEnded()) {
        display.SetClosing(true);
        view.SetWindowEnabled(false);
        view.RunEventsUntil(StopAgainUnlessEnded);
        view.SetWindowEnabled(true);
        display.SetClosing(false);
    }
    return true;
}

// The worker's JobDisplay calls must keep being carried out while the window waits, so the
// window goes on handling its events instead of joining the thread. Its last step enables the
// button before it has ended; a click then is the one already waiting.
void StartControl::WaitForWorker() {
    if (WorkerEnded()) return;
    waitingForWorker = true;
    view.RunEventsUntil(WorkerEnded);
    waitingForWorker = false;
}
