#include "forms/button_focus.h"

#include "forms/texts.h"

void DisableButton(MainWindowView& view) {
    view.SetFocusedControl(MainWindowView::Control::None);
    view.SetButtonEnabled(false);
}

void EnableButtonForTheJob(MainWindowView& view) {
    if (view.ButtonEnabled()) return;
    view.SetButtonEnabled(true);
    if (view.ButtonCaption() == texts::StopCaption)
        view.SetFocusedControl(MainWindowView::Control::Button1);
}

void ShowEndingMessage(MainWindowView& view, const char* text, const char* title) {
    view.ShowMessage(text, title);
    FocusThePathBox(view);
}

void FocusThePathBox(MainWindowView& view) {
    view.SetFocusedControl(MainWindowView::Control::Edit1);
}
