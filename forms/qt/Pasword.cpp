#include "forms/qt/Pasword.h"

#include <QValidator>

#include "engine/key_rule.h"
#include "forms/qt/form_settings.h"
#include "forms/texts.h"

TPassword* Password = nullptr;

namespace {

std::optional<std::string> KeyOfText(const QString& text) {
    return KeyOf(std::u16string_view(QStringView(text).utf16(), text.size()));
}

class KeyCharactersValidator : public QValidator {
  public:
    using QValidator::QValidator;

    // There is no Intermediate answer, so the line edit refuses an edit at once when KeyOfText
    // yields nothing for the resulting text.
    State validate(QString& input, int&) const override {
        return KeyOfText(input) ? Acceptable : Invalid;
    }
};

}  // namespace

TPassword::TPassword(QWidget* parent) : NoCancelDialog(parent) {
    Password = this;
    BuildForm(this, *this);
    setWindowTitle(QString::fromUtf8(texts::PasswordCaption));
    Label1->setText(QString::fromUtf8(texts::PasswordLabel));
    Label2->setText(QString::fromUtf8(texts::ConfirmationLabel));
    BitBtn1->setText(QString::fromUtf8(texts::OkCaption));
    ShowOkGlyph(BitBtn1);
    Edit1->setMaxLength(texts::PasswordBoxCharacters);
    Edit2->setMaxLength(texts::PasswordBoxCharacters);
    auto* validator = new KeyCharactersValidator(this);
    Edit1->setValidator(validator);
    Edit2->setValidator(validator);
}
