#include "forms/button_focus.h"

void DisableButton(MainWindowView& view) {
    view.SetFocusedControl(MainWindowView::Control::None);
    view.SetButtonEnabled(false);
}

// The keyboard user who started or stopped with Space stops or starts the next run with Space
// again.
void EnableButtonWithFocus(MainWindowView& view) {
    if (view.ButtonEnabled()) return;
    view.SetButtonEnabled(true);
    view.SetFocusedControl(MainWindowView::Control::Button1);
}
