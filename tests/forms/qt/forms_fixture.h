#pragma once

// What the window tests share: the five forms created as at start-up, a script that answers
// the modal windows a click opens, and the files a job works on.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <vector>

#include "engine/job.h"
#include "holding_display.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// Creates the forms in the order of start-up, with the path the program was started on if any,
// makes Form1 the engine's display, shows it.
void CreateForms(const QString& openingPath = QString());

QLineEdit* PathBox();
QPushButton* StartButton();
QProgressBar* ProgressBar();

struct ButtonState {
    QString caption;
    bool enabled = false;
    bool operator==(const ButtonState&) const = default;
};
ButtonState StateOfButton();
ButtonState Idle();

struct ShownBox {
    QString text;
    QString title;
    bool plain = false;  // no icon and a single OK button
};

// Answers the modal windows that open while it lives, one step each, in the order given. A
// modal window that finds no step left is recorded and closed, so a test never hangs on it.
class ModalScript : public QObject {
  public:
    using Step = std::function<void(QWidget* modal)>;

    explicit ModalScript(std::initializer_list<Step> steps);
    explicit ModalScript(const std::vector<Step>& steps);

    bool Finished() const { return steps.empty(); }
    QStringList unexpected;

  private:
    void Poll();

    std::deque<Step> steps;
    QTimer timer;
};

// Types text as key presses carrying any character, as an input method delivers them.
void TypeText(QWidget* widget, const QString& text);
// Types both entries into the password dialog and presses Enter.
ModalScript::Step TypePasswords(const QString& first, const QString& second);
// Records a message box and presses its OK button.
ModalScript::Step AcceptBox(ShownBox* shown);

// Clicks Button1; with a job started, waits until its worker has ended.
void ClickStartButton();
void WaitForJobEnd();

QByteArray SampleBytes(int size, int seed);
// A file's bytes after the transform: XOR with the key, which restarts at every block.
QByteArray Encoded(const QByteArray& plain, const QByteArray& key);
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
