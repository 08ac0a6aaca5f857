/*
 * Substitutes a family for the forms' font, narrows a form's text when that font is missing, and
 * sets a form's place and an OK button's icon.
 */
#include "forms/form_settings.h"

#include <QFont>
#include <QFontInfo>
#include <QPoint>
#include <QPushButton>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace {

const QString FormFontFamily = QStringLiteral("MS Sans Serif");
constexpr int FallbackStretch = 80;

}  // namespace

void UseFallbackFonts() {
    QFont::insertSubstitution(FormFontFamily, QStringLiteral("DejaVu Sans"));
}

void NarrowFallbackFont(QWidget* form) {
    // QFontInfo tells the family really found, while font() names only the one asked for.
    if (QFontInfo(form->font()).family() == FormFontFamily) return;
    // Each widget gets it: a style sheet stops fonts from passing it on to children.
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    // findChildren leaves out the form itself.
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
