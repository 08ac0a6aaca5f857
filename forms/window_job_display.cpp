#include "forms/window_job_display.h"

#include <cstring>

#include "forms/button_focus.h"

// Both the reference and the callback refer to the window, which must outlive this object.
WindowJobDisplay::WindowJobDisplay(MainWindowView& window)
    : view(window), progress([&window] { window.RequestProgressPaint(); }) {}

void WindowJobDisplay::EnableButton() {
    CarryOutInOrder([this] { EnableButtonForTheJob(view); });
}

void WindowJobDisplay::SetButtonCaption(const char* text) {
    CarryOutInOrder([this, text] {
        view.SetButtonCaption(text);
        // The worker sets the start caption as its last step. A click during the completion
        // steps may have taken the stop branch and disabled the button; the job is over now,
        // and its message has put the focus in the path box.
        if (std::strcmp(text, CaptionStart) == 0) view.SetButtonEnabled(true);
    });
}

void WindowJobDisplay::SetProgressMinimum(int value) {
    progress.SetMinimum(value);
}

void WindowJobDisplay::SetProgressMaximum(int value) {
    progress.SetMaximum(value);
}

int WindowJobDisplay::ProgressMaximum() {
    return progress.Maximum();
}

void WindowJobDisplay::StepProgress(int delta) {
    progress.Step(delta);
}

void WindowJobDisplay::SetProgressPosition(int value) {
    progress.SetPosition(value);
}

void WindowJobDisplay::ShowMessage(const char* text, const char* title) {
    CarryOutInOrder([this, text, title] {
        if (!closing) ShowEndingMessage(view, text, title);
    });
}

void WindowJobDisplay::PaintProgress() {
    view.ShowProgress(progress.TakeForPaint());
}

bool WindowJobDisplay::ProgressPaintPending() const {
    return progress.RepaintPending();
}

void WindowJobDisplay::SetClosing(bool isClosing) {
    closing = isClosing;
}

bool WindowJobDisplay::Closing() const {
    return closing;
}

void WindowJobDisplay::CarryOutInOrder(const std::function<void()>& operation) {
    // The operation is captured by reference and holds bare text pointers, so CarryOut must have
    // run it before returning.
    view.CarryOut([this, &operation] {
        // Otherwise a message box could open over a bar that still shows an earlier position.
        if (progress.RepaintPending()) PaintProgress();
        operation();
    });
}
