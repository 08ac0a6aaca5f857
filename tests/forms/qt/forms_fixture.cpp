/*
 * Drives the forms for the window tests: creates them, looks up Form1's controls by object name,
 * and feeds them key presses and clicks. Modal windows are answered from a timer in ModalScript,
 * because the code that opens one can stay blocked until it closes. A test therefore sets up its
 * script before the click. The byte helpers build a job's input and compute the result expected
 * from it.
 */
#include "forms_fixture.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "engine/job.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"
#include "forms/qt/forms.h"

void CreateForms(const QString& openingPath) {
    QApplication::setQuitOnLastWindowClosed(false);
    // Deleted by the test that ends with it, or with the process.
    MakeForms(openingPath).release();
    Form1->show();
    // A failed check returns from this helper alone; the calling test runs on.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

QLineEdit* PathBox() {
    return Form1->findChild<QLineEdit*>(QStringLiteral("Edit1"));
}

QPushButton* StartButton() {
    return Form1->findChild<QPushButton*>(QStringLiteral("Button1"));
}

QProgressBar* ProgressBar() {
    return Form1->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
}

ButtonState StateOfButton() {
    return {StartButton()->text(), StartButton()->isEnabled()};
}

ButtonState Idle() {
    return {QString::fromUtf8(CaptionStart), true};
}

ModalScript::ModalScript(std::initializer_list<Step> steps)
    : ModalScript(std::vector<Step>(steps)) {}

ModalScript::ModalScript(const std::vector<Step>& steps) : steps(steps.begin(), steps.end()) {
    connect(&timer, &QTimer::timeout, this, &ModalScript::Poll);
    timer.start(10);
}

void ModalScript::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal window that is not visible uses up no step; a later tick looks again.
    if (modal == nullptr || !modal->isVisible()) return;
    if (steps.empty()) {
        unexpected.append(modal->windowTitle());
        modal->close();
        return;
    }
    // Copied because pop_front destroys the stored step. Finished() is thus already true while the
    // last step is still running.
    const Step step = steps.front();
    steps.pop_front();
    step(modal);
}

void TypeText(QWidget* widget, const QString& text) {
    // Goes by UTF-16 unit, so a character outside the basic plane arrives as two separate key
    // presses.
    for (const QChar character : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(character), {});
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(character), {});
    }
}

ModalScript::Step TypePasswords(const QString& first, const QString& second) {
    return [first, second](QWidget* modal) {
        QCOMPARE(modal, Password);
        TypeText(Password->Edit1, first);
        TypeText(Password->Edit2, second);
        QTest::keyClick(Password->Edit2, Qt::Key_Return);
    };
}

ModalScript::Step AcceptBox(ShownBox* shown) {
    // The pointer is kept until the step runs, so the ShownBox must outlive the script.
    return [shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        shown->text = box->text();
        shown->title = box->windowTitle();
        shown->plain = box->icon() == QMessageBox::NoIcon && box->buttons().size() == 1 &&
                       box->button(QMessageBox::Ok) != nullptr;
        box->button(QMessageBox::Ok)->click();
    };
}

void ClickStartButton() {
    QTest::mouseClick(StartButton(), Qt::LeftButton);
}

void WaitForJobEnd() {
    // Events are handled during the wait, so a script's timer keeps firing.
    QTRY_VERIFY_WITH_TIMEOUT(!platform::ThreadIsRunning(WorkerThread), 30000);
}

QByteArray SampleBytes(int size, int seed) {
    QByteArray bytes(size, '\0');
    for (int index = 0; index < size; ++index)
        bytes[index] = static_cast<char>((index * 131 + seed * 17 + index / 7) & 0xFF);
    return bytes;
}

QByteArray Encoded(const QByteArray& plain, const QByteArray& key) {
    QByteArray encoded = plain;
    // The key must not be empty. With a 3-byte key, offsets 1023 and 1024 both use key[0], as the
    // second starts a new block.
    for (qsizetype offset = 0; offset < encoded.size(); ++offset)
        encoded[offset] = static_cast<char>(encoded[offset] ^ key[(offset % 1024) % key.size()]);
    return encoded;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}
