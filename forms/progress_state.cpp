#include "forms/progress_state.h"

#include <algorithm>
#include <utility>

ProgressState::ProgressState(std::function<void()> request) : requestRepaint(std::move(request)) {}

void ProgressState::SetMinimum(int value) {
    minimum.store(value);
    Changed();
}

void ProgressState::SetMaximum(int value) {
    maximum.store(value);
    Changed();
}

int ProgressState::Maximum() const {
    return maximum.load();
}

void ProgressState::Step(int delta) {
    int current = position.load();
    while (!position.compare_exchange_weak(current, std::min(current + delta, maximum.load()))) {
    }
    Changed();
}

void ProgressState::SetPosition(int value) {
    position.store(value);
    Changed();
}

// Every access is sequentially consistent: a change made after the painter has read the
// values comes after its clearing of the request in that one order, so it asks again and is
// never left unpainted.
ProgressState::Values ProgressState::TakeForPaint() {
    repaintPending.store(false);
    return {minimum.load(), maximum.load(), position.load()};
}

bool ProgressState::RepaintPending() const {
    return repaintPending.load();
}

void ProgressState::Changed() {
    if (repaintPending.load() || repaintPending.exchange(true)) return;
    requestRepaint();
}
