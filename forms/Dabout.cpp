/*
 * Builds the about box and publishes it through DialAbt for the main window.
 */
#include "forms/Dabout.h"

#include "forms/form_settings.h"
#include "ui_Dabout.h"

TDialAbt* DialAbt = nullptr;

TDialAbt::TDialAbt(QWidget* parent)
    : OkFocusedDialog(parent), ui(std::make_unique<Ui::TDialAbt>()) {
    DialAbt = this;
    BuildForm(this, *ui);
    ShowOkGlyph(ui->BitBtn1);
    KeepFocusOnOk(ui->Memo1, ui->BitBtn1);
}

// The unique_ptr can delete Ui::TDialAbt here, where its type is complete.
TDialAbt::~TDialAbt() = default;
