// The window opened on a path, as a file manager opens a file or folder "with" the program:
// the path waits in the path box, selected as the initial text would be, and the job starts
// only from «ПУСК».

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "engine/job.h"
#include "forms/qt/Rix1.h"
#include "forms_fixture.h"

namespace {

const QString InitialText = QStringLiteral("Введите имя файла или папки");

}  // namespace

class OpeningPathTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(folder.isValid()); }
    void cleanup() {
        WaitForJobEnd();
        delete Form1;
        Form1 = nullptr;
        JobWindow = nullptr;
    }

    void ThePathWaitsInThePathBox_data();
    void ThePathWaitsInThePathBox();
    void TheJobStartsFromTheButtonOnThatPath();
    void APathTooLongForTheBoxIsShownAndRefused();

  private:
    QTemporaryDir folder;
};

void OpeningPathTest::ThePathWaitsInThePathBox_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    const QString folderPath = QDir::toNativeSeparators(folder.path());
    const QString unusual = folderPath + QStringLiteral("/папка αβ 文件 📁");
    // The box holds 500 characters; a path cut to them may name one of its parent folders.
    const QString longest = folderPath + QLatin1Char('/') + QString(499 - folderPath.size(), 'a');
    QTest::newRow("a folder with names outside the code page") << unusual << unusual;
    QTest::newRow("500 characters") << longest << longest;
    QTest::newRow("no path") << QString() << InitialText;
}

void OpeningPathTest::ThePathWaitsInThePathBox() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    ResetJobState();
    ModalScript script{};
    CreateForms(path);

    QCOMPARE(PathBox()->text(), shown);
    QCOMPARE(PathBox()->selectedText(), shown);
    QCOMPARE(QApplication::focusWidget(), PathBox());
    QCOMPARE(StateOfButton(), Idle());
    QTest::qWait(50);
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(", ")));
    QVERIFY(WorkerThread == nullptr);
}

void OpeningPathTest::TheJobStartsFromTheButtonOnThatPath() {
    ResetJobState();
    const QString file = QDir(folder.path()).filePath(QStringLiteral("письмо 文件.txt"));
    WriteFile(file, "plain text");
    CreateForms(QDir::toNativeSeparators(file));
    ShownBox shown;
    ModalScript script{TypePasswords(QStringLiteral("k"), QStringLiteral("k")), AcceptBox(&shown)};
    ClickStartButton();
    WaitForJobEnd();

    QCOMPARE(shown.text, QStringLiteral("Кодировка закончена!"));
    QCOMPARE(ReadFile(file), Encoded("plain text", "k"));
    QVERIFY(script.Finished());
}

// Cut to the box's 500 characters it might name a parent folder: it is shown shortened in its
// middle, and «ПУСК» gives the usual message.
void OpeningPathTest::APathTooLongForTheBoxIsShownAndRefused() {
    ResetJobState();
    const QString folderPath = QDir::toNativeSeparators(folder.path());
    const QString path = folderPath + QLatin1Char('/') + QString(520, 'a') + QStringLiteral("-1");
    CreateForms(path);
    const QString shown = PathBox()->text();
    ShownBox message;
    ModalScript script{AcceptBox(&message)};
    ClickStartButton();

    QCOMPARE(shown.size(), 500);
    QVERIFY(shown.startsWith(folderPath));
    QVERIFY(shown.endsWith(QStringLiteral("aaa-1")));
    QVERIFY(shown.contains(QStringLiteral("…")));
    QVERIFY(script.Finished());
    QCOMPARE(message.text, QStringLiteral("Неверно задано имя файла или папки!"));
    QCOMPARE(StateOfButton(), Idle());
}

QTEST_MAIN(OpeningPathTest)
#include "opening_path_test.moc"
