// The system asks the program to end (SIGTERM from a logout or `kill`, SIGINT from Ctrl+C in
// the terminal it was started from, SIGHUP when that terminal goes): the window ends as when
// it is closed, whatever it is showing at the time.

#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "engine/job.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"
#include "forms/qt/session_end.h"
#include "forms_fixture.h"

namespace {

// Many steps of the bar in it, so that a job held at its first step is in its middle.
constexpr int LargeFileSize = 4 * 1024 * 1024;

void AddSignalColumn() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

}  // namespace

class SessionEndTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // As from a terminal, whatever started the tests: a signal ignored from the start
        // stays ignored.
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
        CreateForms();
        sessionEnd = new SessionEnd(*Form1);
    }
    void init() {
        ResetJobState();
        if (!Form1->isVisible()) Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCOMPARE(StateOfButton(), Idle());
    }
    void cleanup() { WaitForJobEnd(); }

    void ASignalMidFileFinishesItAndCloses_data() { AddSignalColumn(); }
    void ASignalMidFileFinishesItAndCloses();
    void ASignalWhileThePasswordIsAskedCancelsAndCloses_data() { AddSignalColumn(); }
    void ASignalWhileThePasswordIsAskedCancelsAndCloses();
    void ASignalOverTheCompletionMessageDismissesItAndCloses();
    void ASignalWhileIdleCloses();

  private:
    SessionEnd* sessionEnd = nullptr;
};

void SessionEndTest::ASignalMidFileFinishesItAndCloses() {
    QFETCH(int, signal);
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("large.bin"));
    const QByteArray plain = SampleBytes(LargeFileSize, signal);
    WriteFile(file, plain);
    PathBox()->setText(file);
    HoldingDisplay holding([] { return StopRequested.load() != 0; });
    ModalScript script{TypePasswords(QStringLiteral("k"), QStringLiteral("k"))};
    ClickStartButton();
    QTRY_VERIFY(holding.Holding());

    QCOMPARE(::kill(::getpid(), signal), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!Form1->isVisible(), 30000);

    QVERIFY(!platform::ThreadIsRunning(WorkerThread));
    QCOMPARE(StopRequested.load(), 1);
    QVERIFY2(ReadFile(file) == Encoded(plain, "k"), "the file at hand is not done whole");
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(", ")));
}

void SessionEndTest::ASignalWhileThePasswordIsAskedCancelsAndCloses() {
    QFETCH(int, signal);
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("a.txt"));
    WriteFile(file, "plain");
    PathBox()->setText(file);
    bool asked = false;
    ModalScript script{[&](QWidget* modal) {
        QCOMPARE(modal, Password);
        TypeText(Password->Edit1, QStringLiteral("k"));
        TypeText(Password->Edit2, QStringLiteral("k"));
        asked = true;
        ::kill(::getpid(), signal);
    }};
    ClickStartButton();

    QTRY_VERIFY(asked);
    QTRY_VERIFY(!Form1->isVisible());
    QVERIFY(!Password->isVisible());
    QVERIFY(WorkerThread == nullptr);
    QCOMPARE(ReadFile(file), QByteArray("plain"));
    QCOMPARE(StateOfButton(), Idle());
}

// The job is over once its message shows; the message must not hold the session's end.
void SessionEndTest::ASignalOverTheCompletionMessageDismissesItAndCloses() {
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("a.txt"));
    WriteFile(file, "plain");
    PathBox()->setText(file);
    QString shown;
    ModalScript script{TypePasswords(QStringLiteral("k"), QStringLiteral("k")),
                       [&](QWidget* modal) {
                           shown = qobject_cast<QMessageBox*>(modal)->text();
                           ::kill(::getpid(), SIGTERM);
                       }};
    ClickStartButton();

    QTRY_VERIFY(!shown.isEmpty());
    QTRY_VERIFY(!Form1->isVisible());
    WaitForJobEnd();
    QCOMPARE(shown, QStringLiteral("Кодировка закончена!"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(ReadFile(file), Encoded("plain", "k"));
    QVERIFY(script.Finished());
}

void SessionEndTest::ASignalWhileIdleCloses() {
    QCOMPARE(::kill(::getpid(), SIGTERM), 0);
    QTRY_VERIFY(!Form1->isVisible());
}

QTEST_MAIN(SessionEndTest)
#include "session_end_test.moc"
