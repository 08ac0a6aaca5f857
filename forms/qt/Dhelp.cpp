/*
 * Builds the help dialog and fills in its texts.
 */
#include "forms/qt/Dhelp.h"

#include "forms/qt/form_settings.h"
#include "forms/qt/memo_keys.h"
#include "forms/texts.h"
#include "ui_Dhelp.h"

TDialHelp* DialHelp = nullptr;

TDialHelp::TDialHelp(QWidget* parent)
    : NoCancelDialog(parent), ui(std::make_unique<Ui::TDialHelp>()) {
    DialHelp = this;
    BuildForm(this, *ui);
    ShowInformationTexts(this, texts::HelpCaption, ui->Memo1, texts::HelpText, ui->BitBtn1);
    // No KeepFocusOnOk call here: a click leaves the focus in the memo, where Enter is swallowed.
    KeepMemoKeys(ui->Memo1);
}

TDialHelp::~TDialHelp() = default;
