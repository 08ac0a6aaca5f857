#pragma once

#include "forms/qt/no_cancel_dialog.h"

class QAbstractScrollArea;
class QPushButton;

// A box of text with an OK button that takes the focus at every opening and after a click in
// the text, so that Enter closes the box unless the user has tabbed into the text.
class OkFocusedDialog : public NoCancelDialog {
    Q_OBJECT

  protected:
    using NoCancelDialog::NoCancelDialog;

    // Call once the form is built.
    void KeepFocusOnOk(QAbstractScrollArea* memo, QPushButton* ok);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormShow();
    void Memo1MouseDown();

    QAbstractScrollArea* memo = nullptr;
    QPushButton* ok = nullptr;
};
