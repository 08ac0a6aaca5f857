#include "forms/start_control.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/passes/job_settings.h"
#include "engine/record/work_record.h"
#include "engine/shown_name.h"
#include "forms/button_focus.h"
#include "forms/password_entries.h"
#include "forms/texts.h"
#include "forms/worker_state.h"

namespace {

std::string RecordRefusalMessage(const RecordRefusal& refusal) {
    using Why = platform::RecordFailure::Why;
    if (!refusal.pathTooLong.empty()) return texts::RecordPathTooLongMessage;
    const std::string folder = ShownName(refusal.failure.folder);
    char message[2048];
    switch (refusal.failure.why) {
        case Why::NoRoom:
            std::snprintf(message, sizeof message, texts::RecordNoRoomMessage,
                          static_cast<unsigned long long>((refusal.bytes + 1023) / 1024),
                          folder.c_str());
            break;
        case Why::SystemError:
            std::snprintf(message, sizeof message, texts::RecordFailedMessage, folder.c_str(),
                          platform::SystemErrorText(refusal.failure.systemError).c_str());
            break;
        case Why::NotPrivate:
            std::snprintf(message, sizeof message, texts::RecordNotPrivateMessage, folder.c_str());
            break;
        default:
            std::snprintf(message, sizeof message, texts::RecordNoFolderMessage,
                          texts::StateFolderVariable);
            break;
    }
    return message;
}

}  // namespace

StartControl::StartControl(MainWindowView& window, WindowJobDisplay& jobDisplay,
                           WorkerThreads workerThreads)
    : view(window), display(jobDisplay), threads(workerThreads) {}

void StartControl::Button1Click() {
    if (waitingForWorker) return;
    // A start cancelled gives the focus back.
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
    const std::string path = view.PathText();
    try {
        StartJob(path);
    } catch (const std::exception&) {
        Refuse(texts::UnknownErrorMessage);
    }
}

void StartControl::StartJob(const std::string& path) {
    PlannedTargets planned = PlanTargets({path});
    if (planned.Refused()) {
        Refuse(texts::RefusalMessage(planned.refusal.why));
        return;
    }
    FillTargetPath(planned.plan);
    if (!AskForKey(planned.plan)) return;
    // No record, no job: refused before any file is touched.
    const RecordRefusal refused = PrepareWorkRecord(planned.plan, DefaultFileWorkerCount());
    if (refused.Refused()) {
        Refuse(RecordRefusalMessage(refused).c_str());
        return;
    }
    AdoptPlan(std::move(planned.plan));
    platform::ReleaseThread(WorkerThread);
    WorkerThread = threads.create(threads.body);
    // Without a worker nobody would ever enable the button again.
    if (WorkerThread == nullptr) Refuse(texts::UnknownErrorMessage);
}

// The key is the first entry's even when the confirmation differs; no worker starts then, and
// the window is idle again. A cancelled dialog gives the focus back to where the click found
// it: no message came between.
bool StartControl::AskForKey(JobPlan& plan) {
    const std::optional<TypedPasswords> typed = AskPasswordsTwice(view);
    if (!typed) {
        ReturnToIdle();
        view.SetFocusedControl(focusBeforeClick);
        return false;
    }
    AddKey(plan, typed->first);
    Key = plan.Key();
    if (!typed->agreed) ReturnToIdle();
    return typed->agreed;
}

void StartControl::Refuse(const char* message) {
    ShowEndingMessage(view, message, texts::ErrorTitle);
    ReturnToIdle();
}

void StartControl::ReturnToIdle() {
    view.SetButtonCaption(texts::StartCaption);
    view.SetButtonEnabled(true);
}

bool StartControl::IsIdle() const {
    return view.ButtonEnabled() && view.ButtonCaption() == texts::StartCaption;
}

bool StartControl::FormClose() {
    if (display.Closing()) return false;
    if (!WorkerEnded()) {
        display.SetClosing(true);
        view.SetWindowEnabled(false);
        // A greyed window that does not close would look hung.
        view.SetWindowCaption(texts::FinishingFileReason);
        view.RunEventsUntil(StopAgainUnlessEnded);
        view.SetWindowCaption(texts::MainWindowCaption);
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
