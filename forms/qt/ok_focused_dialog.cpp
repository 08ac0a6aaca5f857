/*
 * Returns the focus to the OK button at each showing and after each mouse press in the text.
 */
#include "forms/qt/ok_focused_dialog.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPushButton>

void OkFocusedDialog::KeepFocusOnOk(QAbstractScrollArea* text, QPushButton* button) {
    memo = text;
    ok = button;
    // A scroll area gets its mouse presses through its viewport, so the filter sits there.
    memo->viewport()->installEventFilter(this);
}

void OkFocusedDialog::showEvent(QShowEvent* event) {
    NoCancelDialog::showEvent(event);
    // Needs KeepFocusOnOk to have run, as ok is null until then.
    FormShow();
}

bool OkFocusedDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = NoCancelDialog::eventFilter(watched, event);
    if (watched == memo->viewport() && event->type() == QEvent::MouseButtonPress) Memo1MouseDown();
    return handled;
}

void OkFocusedDialog::FormShow() {
    ok->setFocus();
}

void OkFocusedDialog::Memo1MouseDown() {
    ok->setFocus();
}
