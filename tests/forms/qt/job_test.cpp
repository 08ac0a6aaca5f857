// Whole jobs run from the window: start, progress, completion, decoding, stop and closing.

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>

#include "../window_cases.h"
#include "engine/job.h"
#include "forms/qt/Rix1.h"
#include "forms_fixture.h"

namespace {

const QString Finished = QStringLiteral("Кодировка закончена!");
const QString State = QStringLiteral("Состояние");

ModalScript::Step TypeInterruptedJobKey() {
    const QString key = QString::fromUtf8(InterruptedJobKey);
    return TypePasswords(key, key);
}

// A row for each case of a shared table, by its name, with the case's index as "job".
template <typename Case, std::size_t count>
void AddRowsOf(const Case (&cases)[count]) {
    QTest::addColumn<int>("job");
    for (std::size_t index = 0; index < count; ++index)
        QTest::newRow(cases[index].name) << static_cast<int>(index);
}

QString PathOf(const CaseTree& tree) {
    return QString::fromStdString(tree.root.Path());
}

// As a keyboard user presses it: the focus is put on the button first.
void PressSpaceOnTheButton() {
    StartButton()->setFocus();
    QTest::keyClick(StartButton(), Qt::Key_Space);
}

}  // namespace

class JobTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { CreateForms(); }
    void init() {
        ResetJobState();
        QCOMPARE(StateOfButton(), Idle());
    }
    void cleanup() { WaitForJobEnd(); }

    void EncodesAndRestoresTheTarget_data();
    void EncodesAndRestoresTheTarget();
    void InterruptedJob_data();
    void InterruptedJob();
    void ClosingWithoutAJobClosesAtOnce();

  private:
    // Each interruption of InterruptedJob on the table's files; each counts the completion
    // messages shown.
    void StopFinishesTheCurrentFileOnly(const CaseTree& tree, int& messages);
    void StartInTheGapBeforeAStoppedJobsMessageWaitsForIt(int& messages);
    void SecondSpaceAfterAStopLeavesThePath(const CaseTree& tree, int& messages);
    void ClosingDuringAJobEndsItWithoutAMessage(int& messages);
    void ClickDuringCompletionLeavesTheButtonEnabled(int& messages);
};

void JobTest::InterruptedJob_data() {
    AddRowsOf(InterruptedJobs);
}

void JobTest::InterruptedJob() {
    QFETCH(int, job);
    const InterruptedJobCase& interrupted = InterruptedJobs[job];
    CaseTree tree;
    AddEqualFiles(tree, interrupted.files);
    PathBox()->setText(PathOf(tree));
    int messages = -1;
    if (interrupted.interruption == Interruption::Stop)
        StopFinishesTheCurrentFileOnly(tree, messages);
    if (interrupted.interruption == Interruption::StartInTheGap)
        StartInTheGapBeforeAStoppedJobsMessageWaitsForIt(messages);
    if (interrupted.interruption == Interruption::SecondSpaceInTheGap)
        SecondSpaceAfterAStopLeavesThePath(tree, messages);
    if (interrupted.interruption == Interruption::Close)
        ClosingDuringAJobEndsItWithoutAMessage(messages);
    if (interrupted.interruption == Interruption::ClickDuringCompletion)
        ClickDuringCompletionLeavesTheButtonEnabled(messages);
    if (QTest::currentTestFailed()) return;

    QCOMPARE(messages, interrupted.messages);
    QCOMPARE(tree.CountEncodedWith(InterruptedJobKey), interrupted.encoded);
    QCOMPARE(tree.CountUnchanged(), interrupted.unchanged);
}

void JobTest::EncodesAndRestoresTheTarget_data() {
    AddRowsOf(WholeJobs);
}

void JobTest::EncodesAndRestoresTheTarget() {
    QFETCH(int, job);
    const WholeJobCase& wholeJob = WholeJobs[job];
    CaseTree tree;
    PathBox()->setText(QString::fromStdString(MakeWholeJobTarget(wholeJob, tree)));

    for (const int run : {1, 2}) {
        QList<int> positions;
        std::atomic<bool> stepShown{false};
        const auto watch =
            connect(ProgressBar(), &QProgressBar::valueChanged, this, [&](int value) {
                positions.append(value);
                if (value > 0) stepShown = true;
            });
        HoldingDisplay holding([&] { return stepShown.load(); });
        ShownBox shown;
        const QString password = QString::fromUtf8(wholeJob.password);
        ModalScript script{TypePasswords(password, password), AcceptBox(&shown)};
        ClickStartButton();
        WaitForJobEnd();
        disconnect(watch);

        QVERIFY(script.Finished());
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(QByteArray::fromStdString(Key), QByteArray(wholeJob.key));
        QCOMPARE(shown.text, Finished);
        QCOMPARE(shown.title, State);
        QVERIFY(shown.plain);
        // Stepped during the transform, filled, then reset.
        QVERIFY(positions.size() > 2);
        QCOMPARE(positions.first(), 1);
        QCOMPARE(positions.back(), 0);
        QCOMPARE(*std::max_element(positions.begin(), positions.end()), ProgressBar()->maximum());
        QCOMPARE(StateOfButton(), Idle());
        if (run == 1)
            QCOMPARE(tree.CountEncodedWith(wholeJob.key), tree.Size());
        else
            QCOMPARE(tree.CountUnchanged(), tree.Size());
    }
}

// Held at its first step of the bar, the worker is in the middle of the first file; a stop
// there lets that file finish and touches no other. Started and stopped with Space, as from
// the keyboard: the focus is on the button while the job runs, in the path box after its
// message.
void JobTest::StopFinishesTheCurrentFileOnly(const CaseTree& tree, int& messages) {
    HoldingDisplay holding([] { return StopRequested.load() != 0; });
    ButtonState preparing;
    ShownBox shown;
    ModalScript script{[&](QWidget* modal) {
                           preparing = StateOfButton();
                           TypeInterruptedJobKey()(modal);
                       },
                       AcceptBox(&shown)};
    PressSpaceOnTheButton();
    QTRY_VERIFY(holding.Holding());
    QTRY_COMPARE(ProgressBar()->value(), 1);
    const ButtonState running = StateOfButton();
    QWidget* focusRunning = Form1->focusWidget();
    // What the window manager does when the password dialog has gone; offscreen nobody does it.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    PressSpaceOnTheButton();
    const ButtonState stopping = StateOfButton();
    // A second press in quick succession, meant for the button, lands where the focus now is.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Form1,
                    Qt::Key_Space);
    const QString pathStopping = PathBox()->text();
    WaitForJobEnd();

    QCOMPARE(preparing, (ButtonState{QString::fromUtf8(CaptionStop), false}));
    QCOMPARE(running, (ButtonState{QString::fromUtf8(CaptionStop), true}));
    QCOMPARE(stopping, (ButtonState{QString::fromUtf8(CaptionStart), false}));
    QCOMPARE(pathStopping, PathOf(tree));
    QCOMPARE(focusRunning, StartButton());
    QCOMPARE(shown.text, Finished);
    QCOMPARE(StateOfButton(), Idle());
    QCOMPARE(Form1->focusWidget(), PathBox());
    QCOMPARE(StopRequested.load(), 1);
    messages = (shown.text.isEmpty() ? 0 : 1) + static_cast<int>(script.unexpected.size());
}

// The second of two quick Spaces on «СТОП» comes once the worker has enabled the button again
// and before its completion message, where the keys go to whatever has the focus: nothing
// starts, and the message takes the next key.
void JobTest::SecondSpaceAfterAStopLeavesThePath(const CaseTree& tree, int& messages) {
    HoldingDisplay holding([] { return StopRequested.load() != 0; });
    std::atomic<bool> pressedInTheGap{false};
    holding.beforeMessage = [&] {
        if (pressedInTheGap) return;
        QMetaObject::invokeMethod(
            Form1,
            [&] {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Form1,
                                Qt::Key_Space);
                pressedInTheGap = true;
            },
            Qt::QueuedConnection);
        while (!pressedInTheGap) QThread::msleep(1);
    };
    ShownBox shown;
    ModalScript script{TypeInterruptedJobKey(), AcceptBox(&shown)};
    PressSpaceOnTheButton();
    QTRY_VERIFY(holding.Holding());
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    PressSpaceOnTheButton();
    WaitForJobEnd();

    QVERIFY(pressedInTheGap);
    QCOMPARE(PathBox()->text(), PathOf(tree));
    QCOMPARE(shown.text, Finished);
    QCOMPARE(StateOfButton(), Idle());
    QCOMPARE(Form1->focusWidget(), PathBox());
    messages = (shown.text.isEmpty() ? 0 : 1) + static_cast<int>(script.unexpected.size());
}

// The worker enables the button before its completion message while the caption still reads
// "СТОП"; a click then takes the stop branch and disables it again.
void JobTest::ClickDuringCompletionLeavesTheButtonEnabled(int& messages) {
    bool clicked = false;
    const auto click = connect(ProgressBar(), &QProgressBar::valueChanged, this, [&](int value) {
        if (clicked || value != ProgressBar()->maximum()) return;
        QCOMPARE(StateOfButton(), (ButtonState{QString::fromUtf8(CaptionStop), true}));
        clicked = true;
        ClickStartButton();
    });
    ShownBox shown;
    ModalScript script{TypeInterruptedJobKey(), AcceptBox(&shown)};
    ClickStartButton();
    WaitForJobEnd();
    disconnect(click);

    QVERIFY(clicked);
    QCOMPARE(shown.text, Finished);
    QCOMPARE(StateOfButton(), Idle());
    messages = (shown.text.isEmpty() ? 0 : 1) + static_cast<int>(script.unexpected.size());
}

// A job is stopped, and the button clicked again after the worker has enabled it and before
// its completion message. The next job is prepared only once the stopped one has completed,
// and then runs to its end as "СТОП": its files are all done, none left as if in use.
void JobTest::StartInTheGapBeforeAStoppedJobsMessageWaitsForIt(int& messages) {
    HoldingDisplay holding([] { return StopRequested.load() != 0; });
    std::atomic<bool> clickInTheGap{false};
    holding.beforeMessage = [&] {
        if (clickInTheGap) return;
        QMetaObject::invokeMethod(
            Form1,
            [&] {
                clickInTheGap = true;
                ClickStartButton();
            },
            Qt::QueuedConnection);
        while (!clickInTheGap) QThread::msleep(1);
    };
    ButtonState preparing;
    bool stoppedJobEnded = false;
    ShownBox first, second;
    ModalScript script{TypeInterruptedJobKey(), AcceptBox(&first),
                       [&](QWidget* modal) {
                           preparing = StateOfButton();
                           stoppedJobEnded = !platform::ThreadIsRunning(WorkerThread);
                           TypeInterruptedJobKey()(modal);
                       },
                       AcceptBox(&second)};
    ClickStartButton();
    QTRY_VERIFY(holding.Holding());
    ClickStartButton();
    WaitForJobEnd();
    QTRY_VERIFY(script.Finished());
    WaitForJobEnd();

    QVERIFY(clickInTheGap);
    QVERIFY(script.unexpected.isEmpty());
    QVERIFY(stoppedJobEnded);
    QCOMPARE(preparing, (ButtonState{QString::fromUtf8(CaptionStop), false}));
    QCOMPARE(first.text, Finished);
    QCOMPARE(second.text, Finished);
    QCOMPARE(StateOfButton(), Idle());
    messages = (first.text.isEmpty() ? 0 : 1) + (second.text.isEmpty() ? 0 : 1);
}

void JobTest::ClosingWithoutAJobClosesAtOnce() {
    Form1->findChild<QAction*>(QStringLiteral("N5"))->trigger();
    QVERIFY(!Form1->isVisible());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void JobTest::ClosingDuringAJobEndsItWithoutAMessage(int& messages) {
    HoldingDisplay holding([] { return StopRequested.load() != 0; });
    QString captionWhileWaiting;
    holding.beforeMessage = [&] {
        QMetaObject::invokeMethod(
            Form1, [&] { captionWhileWaiting = Form1->windowTitle(); },
            Qt::BlockingQueuedConnection);
    };
    ModalScript script{TypeInterruptedJobKey()};
    ClickStartButton();
    QTRY_VERIFY(holding.Holding());
    const bool closed = Form1->close();

    QVERIFY(closed);
    QCOMPARE(captionWhileWaiting, QString::fromUtf8(ClosingCaption));
    QCOMPARE(Form1->windowTitle(), QString::fromUtf8(MainWindowCaption));
    QVERIFY(!platform::ThreadIsRunning(WorkerThread));
    QVERIFY(!Form1->isVisible());
    messages = static_cast<int>(script.unexpected.size());
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

QTEST_MAIN(JobTest)
#include "job_test.moc"
