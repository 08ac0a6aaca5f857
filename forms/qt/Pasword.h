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

// The key's bytes: each character of the password as one Windows-1251 byte, so a password
// gives the same key here as on Windows. The password boxes accept nothing else.
std::string Windows1251Bytes(const QString& text);
