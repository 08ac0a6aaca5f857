#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/pause_point.h"

namespace fixture {

// Holds a job at the nth time any of its threads reaches a place at or past an offset of a file
// (counted from 1 over the whole job), so that a test acts at exactly that point. While the job is
// held there, every other thread of it that reaches any place waits too, so no thread gets further
// than the window it was in. One at a time; the job is let go when the object goes, whatever
// happened.
class JobPause {
  public:
    using Place = platform::PausePlace;
    struct Point {
        Place place;
        int nth = 1;
        std::uint64_t from = 0;
    };

    // Runs the action on the job's thread at that point, then lets the job go on.
    JobPause(Point point, std::function<void(std::uint64_t offset)> action);
    // Holds the job at that point until Release: for a test that acts from its own thread.
    explicit JobPause(Point point);
    ~JobPause();
    JobPause(const JobPause&) = delete;
    JobPause& operator=(const JobPause&) = delete;

    // Waits, up to the guard's time, until the job is held there; false if it never was.
    bool WaitUntilHeld(int guardSeconds = 120);
    // Waits, up to the guard's time, until that many other threads of the job wait at their next
    // place while it is held: for a test that needs the job on several threads.
    bool WaitUntilOthersWait(int threads, int guardSeconds = 120);
    void Release();
    bool Reached() const;
    // How many times the job's threads came to a place of that kind, held or not, while this
    // pause was set: a transform pass begins exactly as many files as it came before one.
    int Arrivals(Place place) const;
    // Where the window it is held at begins.
    std::uint64_t Offset() const;

  private:
    static void Reach(Place place, std::uint64_t offset);
    void Hold(std::unique_lock<std::mutex>& lock, std::uint64_t offset);

    const Point point_;
    const std::function<void(std::uint64_t)> action_;
    mutable std::mutex guard_;
    std::condition_variable changed_;
    int seen_ = 0;
    int othersWaiting_ = 0;
    int arrivals_[4] = {};
    bool held_ = false;
    bool released_ = false;
    std::uint64_t offset_ = 0;
};

}  // namespace fixture
