#pragma once

#include <atomic>
#include <functional>

#include "engine/job.h"

// Stands between the engine and the window while it lives: passes every operation on to the
// window, and holds the worker just after its first step of the bar until releaseWhen holds
// (looked at from the worker's thread, for two minutes at most: a test that does not release fails
// on what it finds afterwards), so that a test can act, as a user, while the first file is being
// transformed. The bar does not show every step, so this is how a test catches a job in the
// middle.
class HoldingDisplay : public JobDisplay {
  public:
    // Where the worker is held: at its first step, or once the bar is half full, as a picture
    // of a running job shows it.
    enum class HoldAt { FirstStep, HalfBar };

    explicit HoldingDisplay(std::function<bool()> releaseWhen, HoldAt at = HoldAt::FirstStep);
    virtual ~HoldingDisplay();

    bool Holding() const { return holding; }

    void EnableButton() override { window.EnableButton(); }
    void SetButtonCaption(const char* text) override { window.SetButtonCaption(text); }
    void SetProgressMinimum(int value) override { window.SetProgressMinimum(value); }
    void SetProgressMaximum(int value) override { window.SetProgressMaximum(value); }
    int ProgressMaximum() override { return window.ProgressMaximum(); }
    void StepProgress(int delta) override;
    void SetProgressPosition(int value) override { window.SetProgressPosition(value); }
    void ShowMessage(const char* text, const char* title) override;

    // Runs on the worker just before the completion message is handed to the window.
    std::function<void()> beforeMessage;

  private:
    JobDisplay& window;
    std::function<bool()> releaseWhen;
    HoldAt holdAt;
    std::atomic<int> position{0};
    std::atomic<bool> held{false};
    std::atomic<bool> holding{false};
};
