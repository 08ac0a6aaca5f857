/*
 * Builds the about box from its form description, fills in its texts and keeps the focus on OK.
 */
#include "forms/qt/Dabout.h"

#include "forms/qt/form_settings.h"
#include "forms/qt/memo_keys.h"
#include "forms/texts.h"
#include "ui_Dabout.h"

TDialAbt* DialAbt = nullptr;

TDialAbt::TDialAbt(QWidget* parent)
    : OkFocusedDialog(parent), ui(std::make_unique<Ui::TDialAbt>()) {
    DialAbt = this;
    // setupUi creates Memo1 and BitBtn1 here, so the calls below must follow.
    BuildForm(this, *ui);
    ShowInformationTexts(this, texts::AboutCaption, ui->Memo1, texts::AboutText, ui->BitBtn1);
    ShowWholeText(ui->Memo1);
    KeepFocusOnOk(ui->Memo1, ui->BitBtn1);
    KeepMemoKeys(ui->Memo1);
}

TDialAbt::~TDialAbt() = default;
