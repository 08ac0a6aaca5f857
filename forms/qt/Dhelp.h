#pragma once

#include <memory>

#include "forms/qt/no_cancel_dialog.h"

namespace Ui {
class TDialHelp;
}

// The help text. Its memo keeps the focus it is given, so the text can be scrolled by keys.
class TDialHelp : public NoCancelDialog {
    Q_OBJECT

  public:
    explicit TDialHelp(QWidget* parent = nullptr);
    ~TDialHelp() override;

  private:
    std::unique_ptr<Ui::TDialHelp> ui;
};

extern TDialHelp* DialHelp;
