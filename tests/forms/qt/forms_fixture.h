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

#include "engine/job.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// Creates the forms in the order of start-up, makes Form1 the engine's display, shows it.
void CreateForms();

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

// Stands between the engine and the window while it lives: passes every operation on to the
// window, and holds the worker just after its first step of the bar until releaseWhen holds
// (looked at from the worker's thread), so that a test can act, as a user, while the first
// file is being transformed. The bar no longer shows every step, so this is how a test
// catches a job in the middle.
class HoldingDisplay final : public JobDisplay {
  public:
    explicit HoldingDisplay(std::function<bool()> releaseWhen);
    ~HoldingDisplay();

    bool Holding() const { return holding; }

    void EnableButton() override { window.EnableButton(); }
    void SetButtonCaption(const char* text) override { window.SetButtonCaption(text); }
    void SetProgressMinimum(int value) override { window.SetProgressMinimum(value); }
    void SetProgressMaximum(int value) override { window.SetProgressMaximum(value); }
    int ProgressMaximum() override { return window.ProgressMaximum(); }
    void StepProgress(int delta) override;
    void SetProgressPosition(int value) override { window.SetProgressPosition(value); }
    void ShowMessage(const char* text, const char* title) override {
        window.ShowMessage(text, title);
    }

  private:
    JobDisplay& window;
    std::function<bool()> releaseWhen;
    std::atomic<bool> held{false};
    std::atomic<bool> holding{false};
};

// Clicks Button1; with a job started, waits until its worker has ended.
void ClickStartButton();
void WaitForJobEnd();

QByteArray SampleBytes(int size, int seed);
// A file's bytes after the transform: XOR with the key, which restarts at every block.
QByteArray Encoded(const QByteArray& plain, const QByteArray& key);
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
