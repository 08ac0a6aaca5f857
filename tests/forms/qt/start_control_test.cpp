// Button1Click's refusals and its cancelled start: the messages, the target path it builds,
// and what it leaves behind.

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
    QCOMPARE(WorkerThread, nullptr);
}

QTEST_MAIN(StartControlTest)
#include "start_control_test.moc"
