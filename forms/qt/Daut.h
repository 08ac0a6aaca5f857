/*
 * Declares the author dialog; its unique_ptr holds an incomplete type, so the destructor is
 * defined in the .cpp.
 */
#pragma once

#include <memory>

#include "forms/qt/ok_focused_dialog.h"

namespace Ui {
class TDialAuth;
}

// The author box.
class TDialAuth : public OkFocusedDialog {
    Q_OBJECT

  public:
    explicit TDialAuth(QWidget* parent = nullptr);
    ~TDialAuth() override;

  private:
    std::unique_ptr<Ui::TDialAuth> ui;
};

extern TDialAuth* DialAuth;
