#include "forms/Dabout.h"

#include "forms/form_settings.h"
#include "ui_Dabout.h"

TDialAbt* DialAbt = nullptr;

TDialAbt::TDialAbt(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TDialAbt>()) {
    DialAbt = this;
    UseFallbackFonts();
    ui->setupUi(this);
    NarrowFallbackFont(this);
    MoveToFirstPosition(this);
    ShowOkGlyph(ui->BitBtn1);
    ui->Memo1->viewport()->installEventFilter(this);
}

TDialAbt::~TDialAbt() = default;

void TDialAbt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

bool TDialAbt::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QDialog::eventFilter(watched, event);
    if (watched == ui->Memo1->viewport() && event->type() == QEvent::MouseButtonPress)
        Memo1MouseDown();
    return handled;
}

void TDialAbt::FormShow() {
    ui->BitBtn1->setFocus();
}

void TDialAbt::Memo1MouseDown() {
    ui->BitBtn1->setFocus();
}
