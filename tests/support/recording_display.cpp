/*
 * Turns each call into a line of text in operations and, for some calls, runs a test's hook. Hooks
 * run after the call is recorded and its value stored, so they see the new state.
 */
#include "recording_display.h"

#include <algorithm>

namespace fixture {
namespace {

void Call(const std::function<void()>& hook) {
    if (hook) hook();
}

}  // namespace

void RecordingDisplay::EnableButton() {
    operations.push_back("EnableButton()");
    Call(onEnableButton);
}

void RecordingDisplay::SetButtonCaption(const char* text) {
    operations.push_back("SetButtonCaption(" + std::string(text) + ")");
}

void RecordingDisplay::SetProgressMinimum(int value) {
    operations.push_back("SetProgressMinimum(" + std::to_string(value) + ")");
    minimum = value;
}

void RecordingDisplay::SetProgressMaximum(int value) {
    operations.push_back("SetProgressMaximum(" + std::to_string(value) + ")");
    maximum = value;
    Call(onSetProgressMaximum);
}

int RecordingDisplay::ProgressMaximum() {
    operations.push_back("ProgressMaximum()");
    return maximum;
}

void RecordingDisplay::StepProgress(int delta) {
    // The lock is held while the hook runs, so steps reach it one at a time; a hook must not
    // itself call StepProgress, which would lock the same mutex again.
    std::lock_guard guard(stepGuard_);
    if (recordSteps) operations.push_back("StepProgress(" + std::to_string(delta) + ")");
    // The bar stops at its maximum: 98 stepped by 5 with a maximum of 100 gives 100.
    position = std::min(position + delta, maximum);
    ++steps;
    if (onStepProgress) onStepProgress(steps);
}

void RecordingDisplay::SetProgressPosition(int value) {
    operations.push_back("SetProgressPosition(" + std::to_string(value) + ")");
    position = value;
}

void RecordingDisplay::ShowMessage(const char* text, const char* title) {
    operations.push_back("ShowMessage(" + std::string(text) + ", " + std::string(title) + ")");
}

}  // namespace fixture
