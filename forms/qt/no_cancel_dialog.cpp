#include "forms/qt/no_cancel_dialog.h"

#include <QKeyEvent>

// QDialog rejects on Escape; reject() itself stays, the close box needs it.
void NoCancelDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}
