#include "forms/qt/form_settings.h"

#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMargins>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>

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

namespace {

// The frame the window system draws around a form: known once it has been shown, until then
// a title bar and a thin border.
QMargins FrameMargins(const QWidget* form) {
    const QRect frame = form->frameGeometry();
    const QRect client = form->geometry();
    if (frame != client)
        return {client.left() - frame.left(), client.top() - frame.top(),
                frame.right() - client.right(), frame.bottom() - client.bottom()};
    const int border = 4;
    return {border, form->style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border};
}

// The form's frame placed at wanted where it fits the available part of the screen there,
// moved inside it where it does not; its left and top edges are kept in view first.
QPoint PositionInside(const QWidget* form, const QPoint& wanted) {
    const QScreen* screen = QGuiApplication::screenAt(wanted);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return wanted;
    const QRect area = screen->availableGeometry();
    const QSize outer = form->size().grownBy(FrameMargins(form));
    const int x = std::max(area.left(), std::min(wanted.x(), area.right() + 1 - outer.width()));
    const int y = std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - outer.height()));
    return {x, y};
}

void MoveInside(QWidget* form) {
    const QPoint fitted = PositionInside(form, form->pos());
    if (fitted != form->pos()) form->move(fitted);
}

// At every showing, as a form reused for the whole run reopens where it was last closed: on a
// screen that has since changed, or with a frame larger than guessed, it is moved into view.
// Once more when the showing is done, as a message box sizes itself to its text only then.
class KeptOnScreen : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* form = static_cast<QWidget*>(watched);
            MoveInside(form);
            QTimer::singleShot(0, form, [form] { MoveInside(form); });
        }
        return false;
    }
};

}  // namespace

void KeepOnScreen(QWidget* window) {
    window->installEventFilter(new KeptOnScreen(window));
}

void MoveToFirstPosition(QWidget* form) {
    form->move(PositionInside(form, form->property("firstPosition").toPoint()));
    KeepOnScreen(form);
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
    // A screen reader names the memo as the dialog it is the text of.
    memo->setAccessibleName(QString::fromUtf8(caption));
    ok->setText(QString::fromUtf8(texts::OkCaption));
    ShowOkGlyph(ok);
}
