#include "holding_display.h"

#include <chrono>
#include <thread>
#include <utility>

HoldingDisplay::HoldingDisplay(std::function<bool()> release, HoldAt at)
    : window(*JobWindow), releaseWhen(std::move(release)), holdAt(at) {
    JobWindow = this;
}

HoldingDisplay::~HoldingDisplay() {
    JobWindow = &window;
}

void HoldingDisplay::StepProgress(int delta) {
    window.StepProgress(delta);
    const int reached = position += delta;
    if (holdAt == HoldAt::HalfBar && reached * 2 < window.ProgressMaximum()) return;
    if (held.exchange(true)) return;
    holding = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!releaseWhen() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    holding = false;
}

void HoldingDisplay::ShowMessage(const char* text, const char* title) {
    if (beforeMessage) beforeMessage();
    window.ShowMessage(text, title);
}
