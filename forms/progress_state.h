#pragma once

#include <atomic>
#include <functional>

// The progress bar's numbers as state that the worker sets itself, at once and from any
// thread, instead of handing each step to the window's thread and waiting. The window paints
// what the state holds when it is asked to, at its own pace: a change asks for a repaint only
// when none is pending, so the worker never waits and the window never paints once per step.
class ProgressState {
  public:
    struct Values {
        int minimum = 0;
        int maximum = 100;
        int position = 0;
        bool operator==(const Values&) const = default;
    };

    // requestRepaint runs on the thread that made the change; it must only pass the request
    // on (post it), never block or paint.
    explicit ProgressState(std::function<void()> requestRepaint);

    void SetMinimum(int value);
    void SetMaximum(int value);
    int Maximum() const;
    // The position never goes past the maximum.
    void Step(int delta);
    void SetPosition(int value);

    // For the window's thread when it paints: the values now. A later change asks again.
    Values TakeForPaint();
    bool RepaintPending() const;

  private:
    void Changed();

    std::atomic<int> minimum{Values{}.minimum};
    std::atomic<int> maximum{Values{}.maximum};
    std::atomic<int> position{Values{}.position};
    std::atomic<bool> repaintPending{false};
    std::function<void()> requestRepaint;
};
