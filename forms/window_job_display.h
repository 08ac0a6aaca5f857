#pragma once

#include "engine/job.h"
#include "forms/main_window_view.h"
#include "forms/progress_state.h"

// The engine's JobDisplay on a main window. The progress operations set the progress state
// and return at once; enable button, set caption and show message are carried out on the
// window's thread before the worker goes on, after the progress it set before them has been
// painted, so the window shows them in the order they were made.
class WindowJobDisplay final : public JobDisplay {
  public:
    explicit WindowJobDisplay(MainWindowView& view);

    void EnableButton() override;
    void SetButtonCaption(const char* text) override;
    void SetProgressMinimum(int value) override;
    void SetProgressMaximum(int value) override;
    int ProgressMaximum() override;
    void StepProgress(int delta) override;
    void SetProgressPosition(int value) override;
    void ShowMessage(const char* text, const char* title) override;

    // On the window's thread: shows what the progress state holds.
    void PaintProgress();
    bool ProgressPaintPending() const;

    // While the window is closing it waits for the worker; a completion message then would
    // hold the shutdown until someone dismisses it, so none is shown.
    void SetClosing(bool closing);
    bool Closing() const;

  private:
    void CarryOutInOrder(const std::function<void()>& operation);

    MainWindowView& view;
    ProgressState progress;
    bool closing = false;
};
