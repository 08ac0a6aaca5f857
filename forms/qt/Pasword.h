#pragma once

#include <QDialog>
#include <string>

#include "ui_Pasword.h"

// The dialog in which the key is typed twice. The start control empties and reads its boxes,
// so they are public, as Edit1 and Edit2.
class TPassword : public QDialog, public Ui::TPassword {
    Q_OBJECT

  public:
    explicit TPassword(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

extern TPassword* Password;

// The key's bytes: each character of the password as one Windows-1251 byte, so a password
// gives the same key here as on Windows. The password boxes accept nothing else.
std::string Windows1251Bytes(const QString& text);
