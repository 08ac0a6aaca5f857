#include "forms/Daut.h"

#include "forms/form_settings.h"
#include "ui_Daut.h"

TDialAuth* DialAuth = nullptr;

TDialAuth::TDialAuth(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TDialAuth>()) {
    DialAuth = this;
    UseFallbackFonts();
    ui->setupUi(this);
    NarrowFallbackFont(this);
    MoveToFirstPosition(this);
    ShowOkGlyph(ui->BitBtn1);
    ui->Memo1->viewport()->installEventFilter(this);
}

TDialAuth::~TDialAuth() = default;

void TDialAuth::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

bool TDialAuth::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QDialog::eventFilter(watched, event);
    if (watched == ui->Memo1->viewport() && event->type() == QEvent::MouseButtonPress)
        Memo1MouseDown();
    return handled;
}

void TDialAuth::FormShow() {
    ui->BitBtn1->setFocus();
}

void TDialAuth::Memo1MouseDown() {
    ui->BitBtn1->setFocus();
}
