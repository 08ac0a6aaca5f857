#include "forms/qt/Dhelp.h"

#include <QKeyEvent>

#include "forms/qt/form_settings.h"
#include "forms/texts.h"
#include "ui_Dhelp.h"

TDialHelp* DialHelp = nullptr;

TDialHelp::TDialHelp(QWidget* parent)
    : NoCancelDialog(parent), ui(std::make_unique<Ui::TDialHelp>()) {
    DialHelp = this;
    BuildForm(this, *ui);
    ShowInformationTexts(this, texts::HelpCaption, ui->Memo1, texts::HelpText, ui->BitBtn1);
    ui->Memo1->installEventFilter(this);
}

TDialHelp::~TDialHelp() = default;

// A read-only memo passes Enter on to the dialog, which would press OK; this memo takes it.
bool TDialHelp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Memo1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return NoCancelDialog::eventFilter(watched, event);
}
