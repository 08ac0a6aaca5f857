// What the desktop offers the window beyond its own controls: a file or folder dropped on it,
// names for screen readers and the keyboard path through the controls.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "engine/job.h"
#include "forms/qt/Dabout.h"
#include "forms/qt/Daut.h"
#include "forms/qt/Dhelp.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"
#include "forms_fixture.h"

namespace {

const QString InitialText = QStringLiteral("Введите имя файла или папки");
const QString Finished = QStringLiteral("Кодировка закончена!");
// The source offers all three, so which one is taken is up to the window.
constexpr Qt::DropActions FileManagerActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

struct DropOutcome {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag that enters the window and is let go over it, as the window system delivers one.
DropOutcome DropOnWindow(const QList<QUrl>& urls, Qt::DropActions actions = FileManagerActions,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The events keep only a pointer to the data, so it must outlive both of them.
    QMimeData data;
    data.setUrls(urls);
    const QPoint centre = Form1->rect().center();
    QDragEnterEvent enter(centre, actions, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(Form1, &enter);
    // Sent even when the window refused the drag, which Qt itself would not do, so that the
    // window's answer to the drop is tested by itself.
    QDropEvent drop(centre, actions, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(Form1, &drop);
    return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // A widget without an accessible interface gives a text that no test expects, so the
    // comparison fails readably instead of using a null pointer.
    return accessible == nullptr ? QStringLiteral("<none>") : accessible->text(QAccessible::Name);
}

// Placeholders in the path columns, replaced by the test's own folder and its file.
QString Expand(QString text, const QString& folder) {
    // The file's name has a space in it, which QUrl accepts in an address in its default, tolerant
    // mode.
    return text.replace(QStringLiteral("FILE"), QDir(folder).filePath(QStringLiteral("a b.txt")))
        .replace(QStringLiteral("FOLDER"), folder);
}

}  // namespace

// Qt Test calls initTestCase once and init before each test and each of its rows; a slot ending in
// _data fills the rows for the slot it is named after. The forms are created once and shared, so
// what a test changes in them stays for the next unless it or init puts it back.
class DesktopTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(folder.isValid());
        WriteFile(QDir(folder.path()).filePath(QStringLiteral("a b.txt")), "plain text");
        CreateForms();
    }
    void init() {
        ResetJobState();
        PathBox()->setText(InitialText);
        // A button left in another state would have the next test's drops refused for the wrong
        // reason.
        QCOMPARE(StateOfButton(), Idle());
    }

    void DropOfOneLocalItemFillsThePathBoxOnly_data();
    void DropOfOneLocalItemFillsThePathBoxOnly();
    void DragsOfAnythingElseAreRefused_data();
    void DragsOfAnythingElseAreRefused();
    void DropsAreRefusedUnlessTheButtonIsIdle_data();
    void DropsAreRefusedUnlessTheButtonIsIdle();
    void DropsAreRefusedWhileAJobIsPreparedAndCompleted();
    void ControlsHaveAccessibleNames();
    void ButtonIsNamedByItsCaption();
    void TabVisitsTheControlsInOrder();
    void MenuOpensFromTheKeyboard();
    void F10OpensTheMenu();
    void AltLettersTypeNothingInThePathBox_data();
    void AltLettersTypeNothingInThePathBox();

  private:
    // Deleted with its contents when the test object is destroyed.
    QTemporaryDir folder;
};

void DesktopTest::DropOfOneLocalItemFillsThePathBoxOnly_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("path");
    // A row's values must have exactly the type of their columns, and Qt::NoModifier by itself is
    // of the enum's type, not of the flags'.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("file") << "file://FILE" << none << "FILE";
    QTest::newRow("folder") << "file://FOLDER" << none << "FOLDER";
    QTest::newRow("folder with a trailing separator") << "file://FOLDER/" << none << "FOLDER/";
    // The escapes are the UTF-8 bytes of a Cyrillic "а" and a space. No file of that name is
    // created, so the path is taken without one being there.
    QTest::newRow("escaped name") << "file://FOLDER/%D0%B0%20b" << none << "FOLDER/а b";
    // Shift proposes a move; taking it would tell the source to delete the original.
    QTest::newRow("shift drag") << "file://FILE" << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                << "FILE";
    // The slash and 499 letters make 500 characters, the most the box takes; the path of 501 is
    // among the refused drags.
    const QString longest = QLatin1Char('/') + QString(499, QLatin1Char('x'));
    QTest::newRow("path as long as the box takes") << "file://" + longest << none << longest;
}

void DesktopTest::DropOfOneLocalItemFillsThePathBoxOnly() {
    QFETCH(QString, url);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, path);
    // Has no steps, as a drop may open no dialog. Together with WorkerThread, checked at the end,
    // it shows that a drop fills in the path but starts nothing.
    ModalScript script{};

    const DropOutcome outcome =
        DropOnWindow({QUrl(Expand(url, folder.path()))}, FileManagerActions, modifiers);

    QVERIFY(outcome.entered);
    QVERIFY(outcome.dropped);
    QCOMPARE(outcome.action, Qt::CopyAction);
    // The expected path goes through the same Expand as the address, so both name the same
    // temporary folder.
    QCOMPARE(PathBox()->text(), QDir::toNativeSeparators(Expand(path, folder.path())));
    QCOMPARE(script.unexpected, QStringList());
    QCOMPARE(StateOfButton(), Idle());
    QCOMPARE(WorkerThread, nullptr);
}

void DesktopTest::DragsOfAnythingElseAreRefused_data() {
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<Qt::DropActions>("actions");
    QTest::newRow("two files") << QStringList{"file://FILE", "file://FOLDER"} << FileManagerActions;
    QTest::newRow("no address") << QStringList{} << FileManagerActions;
    QTest::newRow("web address") << QStringList{"https://example.org/a.txt"} << FileManagerActions;
    // The address has a path, but one on another host, which the path box could not tell from a
    // local one.
    QTest::newRow("remote file") << QStringList{"sftp://host/home/a.txt"} << FileManagerActions;
    // The window takes a drop only as a copy, and this source does not offer that.
    QTest::newRow("source offers only a move")
        << QStringList{"file://FILE"} << Qt::DropActions(Qt::MoveAction);
    // The box would cut it, and a cut path can name a parent folder.
    QTest::newRow("path longer than the box takes")
        << QStringList{"file:///" + QString(500, QLatin1Char('x'))} << FileManagerActions;
}

void DesktopTest::DragsOfAnythingElseAreRefused() {
    QFETCH(QStringList, urls);
    QFETCH(Qt::DropActions, actions);
    QList<QUrl> addresses;
    for (const QString& url : urls) addresses.append(QUrl(Expand(url, folder.path())));

    const DropOutcome outcome = DropOnWindow(addresses, actions);

    // Refused on entering as well as on the drop, so the user sees beforehand that the window will
    // not take it.
    QVERIFY(!outcome.entered);
    QVERIFY(!outcome.dropped);
    QCOMPARE(PathBox()->text(), InitialText);
}

// Caption and enabled state make four pairs. Idle is the start caption on an enabled button, and
// the rows are the other three, so neither of the two may decide alone.
void DesktopTest::DropsAreRefusedUnlessTheButtonIsIdle_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("preparing") << QString::fromUtf8(CaptionStop) << false;
    QTest::newRow("running") << QString::fromUtf8(CaptionStop) << true;
    QTest::newRow("stopping") << QString::fromUtf8(CaptionStart) << false;
}

void DesktopTest::DropsAreRefusedUnlessTheButtonIsIdle() {
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    StartButton()->setText(caption);
    StartButton()->setEnabled(enabled);

    const DropOutcome outcome = DropOnWindow({QUrl::fromLocalFile(folder.path())});

    // Put back before the checks, since a failing QVERIFY leaves the method at once and the button
    // is shared with the tests that follow.
    StartButton()->setText(QString::fromUtf8(CaptionStart));
    StartButton()->setEnabled(true);
    QVERIFY(!outcome.entered);
    QVERIFY(!outcome.dropped);
    QCOMPARE(PathBox()->text(), InitialText);
}

// A real job: a drop while the password dialog is open, and one while the completion message
// shows, the button being enabled then but still reading "СТОП".
void DesktopTest::DropsAreRefusedWhileAJobIsPreparedAndCompleted() {
    // A second file with a text of its own: a drop taken during the job would show in the path
    // box, and a job led astray by it in this file.
    QTemporaryDir other;
    const QString elsewhere = QDir(other.path()).filePath(QStringLiteral("b.txt"));
    WriteFile(elsewhere, "other text");
    const QString target = QDir::toNativeSeparators(QDir(folder.path()).filePath("a b.txt"));
    PathBox()->setText(target);
    QList<DropOutcome> outcomes;
    ShownBox completion;
    // The first step meets the password dialog, the second the completion message. Each tries its
    // drop while its dialog is open and only then closes it, which lets the job go on. The script
    // refers to outcomes and completion, so they are declared before it.
    ModalScript script{[&](QWidget* modal) {
                           outcomes.append(DropOnWindow({QUrl::fromLocalFile(elsewhere)}));
                           TypePasswords(QStringLiteral("k"), QStringLiteral("k"))(modal);
                       },
                       [&](QWidget* modal) {
                           outcomes.append(DropOnWindow({QUrl::fromLocalFile(elsewhere)}));
                           AcceptBox (&completion)(modal);
                       }};

    ClickStartButton();
    WaitForJobEnd();
    // Handles events while it waits, so a step still to come can run; only after it are outcomes
    // and completion complete.
    QTRY_VERIFY(script.Finished());

    QCOMPARE(completion.text, Finished);
    QCOMPARE(outcomes.size(), 2);
    for (const DropOutcome& outcome : outcomes) {
        QVERIFY(!outcome.entered);
        QVERIFY(!outcome.dropped);
    }
    // Still the path the job was started with, not the one dropped twice meanwhile.
    QCOMPARE(PathBox()->text(), target);
    QCOMPARE(ReadFile(elsewhere), QByteArray("other text"));
    // The drop is taken again once the job is over.
    QTRY_COMPARE(StateOfButton(), Idle());
    QVERIFY(DropOnWindow({QUrl::fromLocalFile(elsewhere)}).dropped);
    QCOMPARE(PathBox()->text(), QDir::toNativeSeparators(elsewhere));
}

void DesktopTest::ControlsHaveAccessibleNames() {
    QCOMPARE(AccessibleName(PathBox()), QStringLiteral("Имя файла или папки"));
    QCOMPARE(AccessibleName(ProgressBar()), QStringLiteral("Ход кодирования"));
    // The password boxes are named by the labels beside them.
    QCOMPARE(AccessibleName(Password->Edit1), QStringLiteral("Введите пароль"));
    QCOMPARE(AccessibleName(Password->Edit2), QStringLiteral("Подтвердите пароль"));
    // The memos by the dialogs they are the text of.
    const QList<std::pair<QWidget*, QString>> memos{{DialHelp, QStringLiteral("Help")},
                                                    {DialAbt, QStringLiteral("About Program")},
                                                    {DialAuth, QStringLiteral("Author")}};
    // The text is called Memo1 in all three dialogs, so it is looked for within each dialog.
    for (const auto& [dialog, name] : memos)
        QCOMPARE(AccessibleName(dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))), name);
}

void DesktopTest::ButtonIsNamedByItsCaption() {
    QCOMPARE(AccessibleName(StartButton()), QString::fromUtf8(CaptionStart));
    // Changed through JobWindow rather than on the button itself, and the accessible name must
    // follow without being set apart. The start caption is put back because the next init expects
    // an idle button.
    JobWindow->SetButtonCaption(CaptionStop);
    QCOMPARE(AccessibleName(StartButton()), QString::fromUtf8(CaptionStop));
    JobWindow->SetButtonCaption(CaptionStart);
}

void DesktopTest::TabVisitsTheControlsInOrder() {
    // What the window manager does when a dialog has gone; offscreen nobody does it.
    Form1->activateWindow();
    // Without an active window the path box would not get the focus, and focusWidget() could be
    // null where the keys are sent.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    PathBox()->setFocus();
    // The path box stands at both ends: Tab must come round to it straight from the button, so no
    // other control may be a stop.
    const QList<QWidget*> order{PathBox(), StartButton(), PathBox()};
    QList<QWidget*> forward{QApplication::focusWidget()};
    for (int step = 1; step < order.size(); ++step) {
        // Sent to whatever has the focus by now, as each press moves it on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(QApplication::focusWidget());
    }
    QList<QWidget*> backward{QApplication::focusWidget()};
    for (int step = 1; step < order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // Put in front, so that the way back reads in the same direction as the way there and both
        // compare with one list.
        backward.prepend(QApplication::focusWidget());
    }
    QCOMPARE(forward, order);
    QCOMPARE(backward, order);
}

// The menu titles carry no mnemonics: Alt alone leads into the menu bar.
void DesktopTest::MenuOpensFromTheKeyboard() {
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    PathBox()->setFocus();
    auto* menuBar = Form1->findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
    auto* help = Form1->findChild<QMenu*>(QStringLiteral("N2"));
    QTest::keyClick(PathBox(), Qt::Key_Alt);
    // Alt pressed and let go makes the first menu title active, without a letter of its own.
    QCOMPARE(menuBar->activeAction(), Form1->findChild<QMenu*>(QStringLiteral("N1"))->menuAction());
    // Right moves on from N1 to N2 and Down opens it, so the arrow keys must reach the menu bar
    // once Alt has led there.
    QTest::keyClick(menuBar, Qt::Key_Right);
    QTest::keyClick(menuBar, Qt::Key_Down);
    // Waited for, as a menu may need a turn of the event loop to show. It is closed afterwards
    // because the next test uses the same window.
    QTRY_VERIFY(help->isVisible());
    help->close();
}

void DesktopTest::F10OpensTheMenu() {
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    PathBox()->setFocus();
    auto* file = Form1->findChild<QMenu*>(QStringLiteral("N1"));
    // Unlike Alt, F10 needs no arrow key after it: the first menu must open at once.
    QTest::keyClick(PathBox(), Qt::Key_F10);
    QTRY_VERIFY(file->isVisible());
    file->close();
}

void DesktopTest::AltLettersTypeNothingInThePathBox_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("Alt+F") << int(Qt::Key_F) << "f";
    QTest::newRow("Alt+P") << int(Qt::Key_P) << "p";
    QTest::newRow("Alt+X") << int(Qt::Key_X) << "x";
    // Qt has no named key for Cyrillic letters; the key is the Unicode value of the capital,
    // 0x0424 for Ф, while the text typed is the small letter.
    QTest::newRow("Alt+Ф") << 0x0424 << QStringLiteral("ф");
}

// No menu title has a letter to press with Alt; the key must not replace the selected path.
void DesktopTest::AltLettersTypeNothingInThePathBox() {
    QFETCH(int, key);
    QFETCH(QString, text);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    PathBox()->setFocus();
    // With the whole path selected, a single letter let through would replace all of it and show
    // in the comparison.
    PathBox()->selectAll();
    // sendKeyEvent takes the text beside the key, so the box gets the letter just as a keyboard
    // would send it with Alt held.
    QTest::sendKeyEvent(QTest::Press, QApplication::focusWidget(), Qt::Key(key), text,
                        Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, QApplication::focusWidget(), Qt::Key(key), text,
                        Qt::AltModifier);

    QCOMPARE(PathBox()->text(), InitialText);
    // Without Alt the same key types as ever.
    TypeText(QApplication::focusWidget(), text);
    // The path was still selected, so the letter replaces it whole. This also proves that the box
    // had the focus and that the check above could have failed.
    QCOMPARE(PathBox()->text(), text);
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
