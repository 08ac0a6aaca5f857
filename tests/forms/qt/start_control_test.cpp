// Button1Click's refusals and its cancelled start: the messages, the target path it builds,
// what it leaves behind and where the focus goes; the keys that press the button.

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "../window_cases.h"
#include "engine/job.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"
#include "forms_fixture.h"

namespace {

const QString ErrorTitle = QStringLiteral("Ошибка");
const QString WrongName = QStringLiteral("Неверно задано имя файла или папки!");
const QString InitialText = QStringLiteral("Введите имя файла или папки");

// The tables' paths for the test's own folder.
QString Expand(const QString& text, const QString& folder) {
    // Both conversions use UTF-8, so Cyrillic letters in a path or folder name survive the trip
    // through std::string.
    return QString::fromStdString(ExpandCasePath(text.toStdString(), folder.toStdString()));
}

}  // namespace

Q_DECLARE_METATYPE(QWidget*)

class StartControlTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once, before any slot or data function, so every row shares the same forms. What one
    // row leaves in them is still there for the next.
    void initTestCase() { CreateForms(); }
    // QtTest calls this before each data row, not just each slot, so a row that damaged a.txt or
    // left job state behind cannot affect the next.
    void init() {
        ResetJobState();
        WriteFile(QDir(folder.path()).filePath(QStringLiteral("a.txt")), "plain text");
    }

    void RefusesWithAMessage_data();
    void RefusesWithAMessage();
    void CancelledStartLeavesNoTrace_data();
    void CancelledStartLeavesNoTrace();
    void KeysOnTheButtonStartButNotInThePathBox_data();
    void KeysOnTheButtonStartButNotInThePathBox();

  private:
    QTemporaryDir folder;
};

void StartControlTest::RefusesWithAMessage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("passwords");  // empty: the dialog must not open
    QTest::addColumn<QString>("message");
    // A row that asks for passwords gets a list of two even when both are empty: {"", ""} is not
    // isEmpty(), so the dialog is still scripted.
    for (const RefusalCase& refusal : Refusals)
        QTest::newRow(refusal.name)
            << QString::fromUtf8(refusal.path)
            << (refusal.asksPasswords ? QStringList{QString::fromUtf8(refusal.first),
                                                    QString::fromUtf8(refusal.second)}
                                      : QStringList{})
            << QString::fromUtf8(refusal.message);
}

void StartControlTest::RefusesWithAMessage() {
    QFETCH(QString, path);
    QFETCH(QStringList, passwords);
    QFETCH(QString, message);
    PathBox()->setText(Expand(path, folder.path()));
    ShownBox shown;
    ModalScript script =
        passwords.isEmpty()
            ? ModalScript{AcceptBox(&shown)}
            : ModalScript{TypePasswords(passwords[0], passwords[1]), AcceptBox(&shown)};
    ClickStartButton();

    QVERIFY(script.Finished());
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.title, ErrorTitle);
    QVERIFY(shown.plain);
    QCOMPARE(StateOfButton(), Idle());
    QCOMPARE(Form1->focusWidget(), PathBox());
    QCOMPARE(WorkerThread, nullptr);
    QCOMPARE(ReadFile(QDir(folder.path()).filePath(QStringLiteral("a.txt"))), "plain text");
}

void StartControlTest::CancelledStartLeavesNoTrace_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("target");
    for (const CancelledStartCase& start : CancelledStarts)
        QTest::newRow(start.name) << QString::fromUtf8(start.path)
                                  << QString::fromUtf8(start.target);
}

void StartControlTest::CancelledStartLeavesNoTrace() {
    QFETCH(QString, path);
    QFETCH(QString, target);
    PathBox()->setText(Expand(path, folder.path()));
    // Key and the first entry get recognisable old values: Key must keep its own through a cancel,
    // while the entry must already be cleared when the dialog opens.
    Key = "before";
    Password->Edit1->setText(QStringLiteral("old"));
    QString targetPath, firstEntry;
    ButtonState preparing;
    // Only while the dialog is open can the half-prepared start be seen. The step just copies
    // values out, since a failed QCOMPARE in a lambda would return from the lambda alone and let
    // the test run on.
    ModalScript script{[&](QWidget* modal) {
        targetPath = QString::fromLocal8Bit(TargetPath);
        firstEntry = Password->Edit1->text();
        preparing = StateOfButton();
        // Text is typed before closing so that the later check on Key shows a cancelled entry is
        // not taken over.
        TypeText(Password->Edit1, QStringLiteral("typed"));
        modal->close();
    }};
    ClickStartButton();

    QVERIFY(script.Finished());
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(targetPath, Expand(target, folder.path()));
    QCOMPARE(firstEntry, QString());
    // The stop caption on a disabled button marks preparation: no longer idle, but with no job yet
    // to stop.
    QCOMPARE(preparing, (ButtonState{QString::fromUtf8(CaptionStop), false}));
    QCOMPARE(Key, "before");
    QCOMPARE(StateOfButton(), Idle());
    QCOMPARE(Form1->focusWidget(), StartButton());
    QCOMPARE(WorkerThread, nullptr);
}

void StartControlTest::KeysOnTheButtonStartButNotInThePathBox_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<QWidget*>("focusBefore");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QWidget*>("focusAfter");
    QWidget* path = PathBox();
    QWidget* button = StartButton();
    // The message that ends the start leaves the focus in the path box.
    QTest::newRow("click from the path box") << "click" << path << true << path;
    QTest::newRow("Space on the button") << "Space" << button << true << path;
    QTest::newRow("Enter on the button") << "Enter" << button << true << path;
    QTest::newRow("keypad Enter on the button") << "keypad Enter" << button << true << path;
    QTest::newRow("Enter in the path box") << "Enter" << path << false << path;
    QTest::newRow("pressed, focus in the path box") << "press" << path << true << path;
}

// The path names nothing, so a start ends at its first message.
void StartControlTest::KeysOnTheButtonStartButNotInThePathBox() {
    QFETCH(QString, press);
    QFETCH(QWidget*, focusBefore);
    QFETCH(bool, starts);
    QFETCH(QWidget*, focusAfter);
    PathBox()->setText(Expand(QStringLiteral("FOLDER/missing"), folder.path()));
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    focusBefore->setFocus();
    ShownBox shown;
    ModalScript script{AcceptBox(&shown)};
    if (press == "click") ClickStartButton();
    if (press == "Space") QTest::keyClick(focusBefore, Qt::Key_Space);
    if (press == "Enter") QTest::keyClick(focusBefore, Qt::Key_Return);
    if (press == "keypad Enter") QTest::keyClick(focusBefore, Qt::Key_Enter, Qt::KeypadModifier);
    if (press == "press") StartButton()->click();

    QCOMPARE(script.Finished(), starts);
    if (starts) QCOMPARE(shown.text, WrongName);
    QCOMPARE(StateOfButton(), Idle());
    QCOMPARE(Form1->focusWidget(), focusAfter);
    // Selected whole once the window is active again, as the window manager makes it when the
    // box has gone (offscreen nobody does): the next path typed replaces it.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    if (starts) QCOMPARE(PathBox()->selectedText(), PathBox()->text());
}

QTEST_MAIN(StartControlTest)
#include "start_control_test.moc"
