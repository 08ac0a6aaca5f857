#include "forms/Pasword.h"

#include <QKeyEvent>
#include <QStringEncoder>
#include <QValidator>

#include "forms/form_settings.h"

TPassword* Password = nullptr;

namespace {

constexpr const char* KeyCodePage = "windows-1251";

QByteArray Encode(const QString& text, bool* representable) {
    QStringEncoder encoder(KeyCodePage, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    *representable = encoder.isValid() && !encoder.hasError();
    return bytes;
}

// Refuses a character the code page cannot hold: it would become the same substitute byte as
// any other such character, and two different passwords would give one key.
class Windows1251Validator : public QValidator {
  public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override {
        bool representable = false;
        Encode(input, &representable);
        return representable ? Acceptable : Invalid;
    }
};

}  // namespace

std::string Windows1251Bytes(const QString& text) {
    bool representable = false;
    const QByteArray bytes = Encode(text, &representable);
    return std::string(bytes.constData(), bytes.size());
}

TPassword::TPassword(QWidget* parent) : QDialog(parent) {
    Password = this;
    BuildForm(this, *this);
    ShowOkGlyph(BitBtn1);
    auto* validator = new Windows1251Validator(this);
    Edit1->setValidator(validator);
    Edit2->setValidator(validator);
}

// The dialog has no cancel button: Escape does nothing, only the window's close command
// leaves it without a key.
void TPassword::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}
