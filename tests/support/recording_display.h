#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/job.h"

namespace fixture {

// Stands in for the main window: records every operation in the order the engine calls them,
// keeps the progress bar's numbers as the window would, and lets a test act at chosen moments
// as the user might, for instance by requesting a stop. Steps may come from several threads.
class RecordingDisplay final : public JobDisplay {
  public:
    void EnableButton() override;
    void SetButtonCaption(const char* text) override;
    void SetProgressMinimum(int value) override;
    void SetProgressMaximum(int value) override;
    int ProgressMaximum() override;
    void StepProgress(int delta) override;
    void SetProgressPosition(int value) override;
    void ShowMessage(const char* text, const char* title) override;

    // Operations as text, such as "StepProgress(1)"; steps are recorded only when asked.
    std::vector<std::string> operations;
    bool recordSteps = true;

    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int steps = 0;  // StepProgress calls so far

    std::function<void()> onEnableButton;
    std::function<void()> onSetProgressMaximum;
    std::function<void(int steps)> onStepProgress;

  private:
    // The files of a folder are handled on several threads, each of which may step the bar.
    std::mutex stepGuard_;
};

}  // namespace fixture
