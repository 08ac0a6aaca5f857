/*
 * Builds the author box the way the about box is built, with its own caption and text.
 */
#include "forms/qt/Daut.h"

#include "forms/qt/form_settings.h"
#include "forms/qt/memo_keys.h"
#include "forms/texts.h"
#include "ui_Daut.h"

TDialAuth* DialAuth = nullptr;

TDialAuth::TDialAuth(QWidget* parent)
    : OkFocusedDialog(parent), ui(std::make_unique<Ui::TDialAuth>()) {
    DialAuth = this;
    BuildForm(this, *ui);
    ShowInformationTexts(this, texts::AuthorCaption, ui->Memo1, texts::AuthorText, ui->BitBtn1);
    ShowWholeText(ui->Memo1);
    KeepFocusOnOk(ui->Memo1, ui->BitBtn1);
    // Enter pressed in the memo is swallowed; on the focused OK button it still works.
    KeepMemoKeys(ui->Memo1);
}

TDialAuth::~TDialAuth() = default;
