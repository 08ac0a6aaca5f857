#include "job_pause.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace fixture {
namespace {

JobPause* current = nullptr;

}  // namespace

JobPause::JobPause(Point point, std::function<void(std::uint64_t)> action)
    : point_(point), action_(std::move(action)) {
    if (current != nullptr) throw std::logic_error("one job pause at a time");
    current = this;
    platform::TestPauseHook = &JobPause::Reach;
}

JobPause::JobPause(Point point) : JobPause(point, nullptr) {}

JobPause::~JobPause() {
    Release();
    platform::TestPauseHook = nullptr;
    current = nullptr;
}

void JobPause::Reach(Place place, std::uint64_t offset) {
    JobPause& pause = *current;
    std::unique_lock lock(pause.guard_);
    ++pause.arrivals_[static_cast<int>(place)];
    if (pause.held_) {
        ++pause.othersWaiting_;
        pause.changed_.notify_all();
        pause.changed_.wait(lock, [&pause] { return pause.released_; });
        --pause.othersWaiting_;
        return;
    }
    const Point& point = pause.point_;
    if (pause.released_ || place != point.place || offset < point.from) return;
    if (++pause.seen_ == point.nth) pause.Hold(lock, offset);
}

void JobPause::Hold(std::unique_lock<std::mutex>& lock, std::uint64_t offset) {
    held_ = true;
    offset_ = offset;
    changed_.notify_all();
    if (action_) {
        lock.unlock();
        action_(offset);
        lock.lock();
        released_ = true;
        changed_.notify_all();
        return;
    }
    changed_.wait(lock, [this] { return released_; });
}

bool JobPause::WaitUntilHeld(int guardSeconds) {
    std::unique_lock lock(guard_);
    return changed_.wait_for(lock, std::chrono::seconds(guardSeconds), [this] { return held_; });
}

bool JobPause::WaitUntilOthersWait(int threads, int guardSeconds) {
    std::unique_lock lock(guard_);
    return changed_.wait_for(lock, std::chrono::seconds(guardSeconds),
                             [this, threads] { return othersWaiting_ >= threads; });
}

void JobPause::Release() {
    std::lock_guard lock(guard_);
    released_ = true;
    changed_.notify_all();
}

bool JobPause::Reached() const {
    std::lock_guard lock(guard_);
    return held_;
}

int JobPause::Arrivals(Place place) const {
    std::lock_guard lock(guard_);
    return arrivals_[static_cast<int>(place)];
}

std::uint64_t JobPause::Offset() const {
    std::lock_guard lock(guard_);
    return offset_;
}

}  // namespace fixture
