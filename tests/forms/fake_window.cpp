/*
 * Plays a window's event loop for a test. One mutex guards the pending work, which is posted
 * events, a paint flag and hand-offs from other threads, and one condition variable wakes whoever
 * waits for new work or for a finished hand-off. CarryOut blocks a worker until HandleEvents, run
 * on the thread that built the window, has carried its operation out or the time limit drops it.
 * RunEventsUntil repeats HandleEvents until its condition holds.
 */
#include "fake_window.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr auto HandOffLimit = std::chrono::seconds(20);
constexpr auto EventWait = std::chrono::milliseconds(2);

}  // namespace

FakeWindow::FakeWindow() : windowThread(std::this_thread::get_id()) {}

void FakeWindow::SetButtonEnabled(bool enabled) {
    buttonEnabled = enabled;
    if (!enabled && focus == Control::Button1) focus = Control::Edit1;
}

void FakeWindow::ClearPasswords() {
    passwordBox1.clear();
    passwordBox2.clear();
}

bool FakeWindow::AskPasswords() {
    ++passwordDialogs;
    if (onPasswordDialog) onPasswordDialog();
    return passwordDialogAccepted;
}

void FakeWindow::ShowMessage(const char* text, const char* title) {
    boxes.push_back({text, title, painted.empty() ? ProgressState::Values{} : painted.back()});
    if (onMessage) onMessage();
}

int FakeWindow::AskQuestion(const char* text, const char* title,
                            const std::array<const char*, 3>& answers) {
    questions.push_back({text, title, {answers.begin(), answers.end()}});
    return answer;
}

void FakeWindow::CarryOut(const std::function<void()>& operation) {
    if (std::this_thread::get_id() == windowThread) {
        operation();
        return;
    }
    // Lives on the caller's stack while the queue holds its address, so this method may return
    // only once the entry is done or out of the queue.
    HandOff handOff{&operation};
    std::unique_lock lock(mutex);
    handOffs.push_back(&handOff);
    changed.notify_all();
    if (changed.wait_for(lock, HandOffLimit, [&] { return handOff.done; })) return;
    const auto waiting = std::find(handOffs.begin(), handOffs.end(), &handOff);
    // Missing from the queue means popped by the window's thread, which still uses the entry;
    // hence a wait without a limit.
    if (waiting == handOffs.end()) {  // being carried out right now
        changed.wait(lock, [&] { return handOff.done; });
        return;
    }
    handOffs.erase(waiting);
    ++droppedHandOffs;
}

void FakeWindow::RequestProgressPaint() {
    std::lock_guard lock(mutex);
    paintRequested = true;
    changed.notify_all();
}

void FakeWindow::Post(std::function<void()> event) {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(event));
    changed.notify_all();
}

void FakeWindow::HandleEvents() {
    std::unique_lock lock(mutex);
    while (!handOffs.empty() || !posted.empty() || paintRequested) {
        // Posted events go first, then a paint, then one hand-off, so a paint already asked for is
        // recorded before a message box handed over shows.
        if (!posted.empty()) {
            const std::function<void()> event = std::move(posted.front());
            posted.pop_front();
            // Unlocked, since an event may call Post, which takes the same mutex.
            lock.unlock();
            event();
            lock.lock();
            continue;
        }
        if (paintRequested) {
            paintRequested = false;
            lock.unlock();
            if (display != nullptr) display->PaintProgress();
            lock.lock();
            continue;
        }
        HandOff* handOff = handOffs.front();
        handOffs.pop_front();
        lock.unlock();
        (*handOff->operation)();
        lock.lock();
        handOff->done = true;
        changed.notify_all();
    }
}

void FakeWindow::RunEventsUntil(const std::function<bool()>& finished) {
    if (onWait) onWait();
    for (HandleEvents(); !finished(); HandleEvents()) {
        std::unique_lock lock(mutex);
        // The short limit has finished() asked again even when what it tests changes without a
        // notification, as an atomic flag does.
        changed.wait_for(lock, EventWait,
                         [&] { return !handOffs.empty() || !posted.empty() || paintRequested; });
    }
}
