#pragma once

#include <string>

#include "forms/qt/no_cancel_dialog.h"
#include "ui_Pasword.h"

// The dialog in which the key is typed twice. The start control empties and reads its boxes,
// so they are public, as Edit1 and Edit2.
class TPassword : public NoCancelDialog, public Ui::TPassword {
    Q_OBJECT

  public:
    explicit TPassword(QWidget* parent = nullptr);
};

extern TPassword* Password;
