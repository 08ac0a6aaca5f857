#pragma once

#include <string>

#include "engine/passes/encode_job.h"
#include "forms/main_window_view.h"
#include "forms/window_job_display.h"
#include "platform/thread.h"

// How the start control makes a worker: the job's body and the system's thread service.
struct WorkerThreads {
    platform::ThreadProc body = EncodeThreadProc;
    platform::ThreadHandle (*create)(platform::ThreadProc body) = platform::CreateThread;
};

// Button1's click handler, which starts and stops jobs, and the main window's close handler,
// which ends a running job. The caption of Button1 is the state they decide by.
class StartControl {
  public:
    StartControl(MainWindowView& view, WindowJobDisplay& display, WorkerThreads threads = {});

    void Button1Click();
    // Whether the window may close now; it ends a running job first.
    bool FormClose();
    // The button reads "ПУСК" and can be clicked.
    bool IsIdle() const;

  private:
    void StartJob(const std::string& path);
    bool AskForKey(JobPlan& plan);
    void Refuse(const char* message);
    void ReturnToIdle();
    void WaitForWorker();

    MainWindowView& view;
    WindowJobDisplay& display;
    WorkerThreads threads;
    MainWindowView::Control focusBeforeClick = MainWindowView::Control::None;
    bool waitingForWorker = false;
};
