/*
 * Declares the about dialog; Ui::TDialAbt is incomplete here, so the destructor is defined in the
 * .cpp.
 */
#pragma once

#include <memory>

#include "forms/qt/ok_focused_dialog.h"

namespace Ui {
class TDialAbt;
}

// The about box.
class TDialAbt : public OkFocusedDialog {
    Q_OBJECT

  public:
    explicit TDialAbt(QWidget* parent = nullptr);
    ~TDialAbt() override;

  private:
    std::unique_ptr<Ui::TDialAbt> ui;
};

extern TDialAbt* DialAbt;
