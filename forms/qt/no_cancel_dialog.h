#pragma once

#include <QDialog>

// A dialog without a cancel button: Escape does nothing, as on the system the forms come from.
// Only its own buttons and the window's close command (which rejects) close it.
class NoCancelDialog : public QDialog {
    Q_OBJECT

  protected:
    using QDialog::QDialog;

    void keyPressEvent(QKeyEvent* event) override;
};
