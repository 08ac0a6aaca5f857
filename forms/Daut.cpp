/*
 * Sets up the author box, which the main window opens through DialAuth.
 */
#include "forms/Daut.h"

#include "forms/form_settings.h"
#include "ui_Daut.h"

TDialAuth* DialAuth = nullptr;

TDialAuth::TDialAuth(QWidget* parent)
    : OkFocusedDialog(parent), ui(std::make_unique<Ui::TDialAuth>()) {
    DialAuth = this;
    BuildForm(this, *ui);
    ShowOkGlyph(ui->BitBtn1);
    KeepFocusOnOk(ui->Memo1, ui->BitBtn1);
}

// Kept out of the header, where Ui::TDialAuth is incomplete.
TDialAuth::~TDialAuth() = default;
