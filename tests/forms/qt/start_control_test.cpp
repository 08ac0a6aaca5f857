// Button1Click's refusals and its cancelled start: the messages, the target path it builds,
// what it leaves behind and where the focus goes; the keys that press the button.

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "engine/job.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"
#include "forms_fixture.h"

namespace {

const QString ErrorTitle = QStringLiteral("Ошибка");
const QString WrongName = QStringLiteral("Неверно задано имя файла или папки!");
const QString Mismatch = QStringLiteral("Пароли не совпадают!");
const QString InitialText = QStringLiteral("Введите имя файла или папки");

// Placeholders in the path column, replaced by the test's own folder and file.
QString Expand(QString text, const QString& folder) {
    return text.replace(QStringLiteral("FOLDER"), folder)
        .replace(QStringLiteral("FILE"), QDir(folder).filePath(QStringLiteral("a.txt")));
}

}  // namespace

Q_DECLARE_METATYPE(QWidget*)

class StartControlTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { CreateForms(); }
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
    const QStringList none;
    QTest::newRow("missing path") << "FOLDER/missing" << none << WrongName;
    QTest::newRow("empty path") << "" << none << WrongName;
    QTest::newRow("lone separator") << "/" << none << WrongName;
    QTest::newRow("initial text") << InitialText << none << WrongName;
    QTest::newRow("star") << "FOLDER/*" << none << WrongName;
    QTest::newRow("question mark") << "FOLDER/a?txt" << none << WrongName;
    QTest::newRow("entries differ") << "FOLDER" << QStringList{"abc", "abd"} << Mismatch;
    QTest::newRow("letter case differs") << "FILE" << QStringList{"abc", "ABC"} << Mismatch;
    QTest::newRow("empty confirmation") << "FILE" << QStringList{"abc", ""} << Mismatch;
    QTest::newRow("both empty") << "FOLDER" << QStringList{"", ""} << Mismatch;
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
    QCOMPARE(Form1->focusWidget(), StartButton());
    QCOMPARE(WorkerThread, nullptr);
    QCOMPARE(ReadFile(QDir(folder.path()).filePath(QStringLiteral("a.txt"))), "plain text");
}

void StartControlTest::CancelledStartLeavesNoTrace_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("target");
    QTest::newRow("folder") << "FOLDER"
                            << "FOLDER/*.*";
    QTest::newRow("folder, trailing separator") << "FOLDER/"
                                                << "FOLDER/*.*";
    QTest::newRow("file") << "FILE"
                          << "FILE";
    QTest::newRow("file, trailing separator") << "FILE/"
                                              << "FILE";
}

void StartControlTest::CancelledStartLeavesNoTrace() {
    QFETCH(QString, path);
    QFETCH(QString, target);
    PathBox()->setText(Expand(path, folder.path()));
    Key = "before";
    Password->Edit1->setText(QStringLiteral("old"));
    QString targetPath, firstEntry;
    ButtonState preparing;
    ModalScript script{[&](QWidget* modal) {
        targetPath = QString::fromLocal8Bit(TargetPath);
        firstEntry = Password->Edit1->text();
        preparing = StateOfButton();
        TypeText(Password->Edit1, QStringLiteral("typed"));
        modal->close();
    }};
    ClickStartButton();

    QVERIFY(script.Finished());
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(targetPath, Expand(target, folder.path()));
    QCOMPARE(firstEntry, QString());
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
    QTest::newRow("click from the path box") << "click" << path << true << button;
    QTest::newRow("Space on the button") << "Space" << button << true << button;
    QTest::newRow("Enter on the button") << "Enter" << button << true << button;
    QTest::newRow("keypad Enter on the button") << "keypad Enter" << button << true << button;
    QTest::newRow("Enter in the path box") << "Enter" << path << false << path;
    // As a screen reader presses it: the focus stays where it was.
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
}

QTEST_MAIN(StartControlTest)
#include "start_control_test.moc"
