/*
 * An event filter on the memo that handles a few key presses before the memo sees them; returning
 * true ends the event there, false lets it through.
 */
#include "forms/qt/memo_keys.h"

#include <QKeyEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

class MemoKeys : public QObject {
  public:
    explicit MemoKeys(QPlainTextEdit* memo) : QObject(memo), memo(memo) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != memo || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Checked before the modifiers, so Ctrl+Enter is swallowed too.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
        // An exact match: Ctrl+Shift+Home goes on to the memo.
        if (key->modifiers() != Qt::ControlModifier) return false;
        if (key->key() == Qt::Key_Home) return ScrollTo(QAbstractSlider::SliderToMinimum);
        if (key->key() == Qt::Key_End) return ScrollTo(QAbstractSlider::SliderToMaximum);
        return false;
    }

  private:
    bool ScrollTo(QAbstractSlider::SliderAction end) {
        memo->verticalScrollBar()->triggerAction(end);
        return true;
    }

    QPlainTextEdit* memo;
};

}  // namespace

void KeepMemoKeys(QPlainTextEdit* memo) {
    // The memo is the filter's parent and deletes it.
    memo->installEventFilter(new MemoKeys(memo));
}
