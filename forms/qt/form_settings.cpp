#include "forms/qt/form_settings.h"

#include <QFont>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QVariant>
#include <QWidget>

#include "forms/texts.h"

namespace {

const QString FormFontFamily = QStringLiteral("MS Sans Serif");
constexpr int FallbackStretch = 80;

}  // namespace

void UseFallbackFonts() {
    QFont::insertSubstitution(FormFontFamily, QStringLiteral("DejaVu Sans"));
}

void NarrowFallbackFont(QWidget* form) {
    if (QFontInfo(form->font()).family() == FormFontFamily) return;
    // Each widget gets it: a style sheet stops fonts from passing it on to children.
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    widgets.append(form);
    for (QWidget* widget : widgets) {
        QFont font = widget->font();
        font.setStretch(FallbackStretch);
        widget->setFont(font);
    }
}

void MoveToFirstPosition(QWidget* form) {
    form->move(form->property("firstPosition").toPoint());
}

void ShowOkGlyph(QPushButton* button) {
    button->setIcon(button->style()->standardIcon(QStyle::SP_DialogOkButton));
}

void ShowWholeText(QPlainTextEdit* memo) {
    memo->document()->setDocumentMargin(1);
}

void ShowInformationTexts(QWidget* dialog, const char* caption, QPlainTextEdit* memo,
                          const char* text, QPushButton* ok) {
    dialog->setWindowTitle(QString::fromUtf8(caption));
    memo->setPlainText(QString::fromUtf8(text));
    ok->setText(QString::fromUtf8(texts::OkCaption));
    ShowOkGlyph(ok);
}
