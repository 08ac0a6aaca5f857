// Where the focus goes in the main window and the information dialogs, their texts, and the
// fixed sizes of every form.

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "forms/qt/Dabout.h"
#include "forms/qt/Daut.h"
#include "forms/qt/Dhelp.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"
#include "forms/texts.h"
#include "forms_fixture.h"

namespace {

// Finds the text box by its object name, so one helper serves the help, about and author dialogs
// without their own types. The result is dereferenced as it stands, so each of these dialogs has
// to keep a QPlainTextEdit named Memo1.
QPlainTextEdit* MemoOf(QWidget* dialog) {
    return dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
}

QPushButton* OkOf(QWidget* dialog) {
    return dialog->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
}

// Menu items are looked up by object name, not by caption. Tests set up their ModalScript before
// calling this and check Finished() as soon as it returns, so the script has to be in place first.
void Trigger(const char* menuItem) {
    Form1->findChild<QAction*>(QString::fromLatin1(menuItem))->trigger();
}

// QVERIFY returns from the function it stands in. When the wait times out the test is marked as
// failed, but the step that called this helper still runs on to its end and can close the dialog.
void WaitActive(QWidget* modal) {
    QVERIFY(QTest::qWaitForWindowActive(modal));
}

// A scroll area receives its mouse events through the viewport, so the click goes there. The point
// lies near the top left corner, inside the text area.
void ClickText(QWidget* dialog) {
    QTest::mouseClick(MemoOf(dialog)->viewport(), Qt::LeftButton, {}, QPoint(30, 10));
}

// Counts only plain spaces, not tabs. An empty line gives 0 and a line made up of blanks gives its
// whole length, since the size is tested before the character is read.
int LeadingBlanks(const QString& line) {
    int blanks = 0;
    while (blanks < line.size() && line[blanks] == QLatin1Char(' ')) ++blanks;
    return blanks;
}

}  // namespace

Q_DECLARE_METATYPE(QWidget*)

class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before the first test. All tests then share the same forms, so focus or text
    // changed by one is still there for the next.
    void initTestCase() { CreateForms(); }

    // Qt Test runs the slots in the order they are declared. This one looks at the focus as it is
    // just after the forms are created, so it has to stay ahead of the tests that open dialogs.
    void MainWindowOpensWithThePathSelected();
    void PathIsSelectedAgainWhenTheWindowIsBack();
    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // for each row.
    void AboutAndAuthorPutTheFocusOnOk_data();
    void AboutAndAuthorPutTheFocusOnOk();
    void HelpTextKeepsTheFocusAndEnter();
    void CtrlHomeAndCtrlEndScrollTheHelpText();
    void InformationDialogsIgnoreEscape_data();
    void InformationDialogsIgnoreEscape();
    void AboutAndAuthorShowEveryLineWithNothingToScroll_data();
    void AboutAndAuthorShowEveryLineWithNothingToScroll();
    void MainWindowFrameOpensAtItsFirstPosition();
    void MemoTextsKeepTheirBlanks_data();
    void MemoTextsKeepTheirBlanks();
    void FormsCarryTheSharedTexts_data();
    void FormsCarryTheSharedTexts();
    void FormsHaveFixedClientSizes_data();
    void FormsHaveFixedClientSizes();
};

void DialogsTest::MainWindowOpensWithThePathSelected() {
    QCOMPARE(QApplication::focusWidget(), PathBox());
    QCOMPARE(PathBox()->text(), QStringLiteral("Введите имя файла или папки"));
    // The selection equals the whole text, so typing at once replaces the prompt.
    QCOMPARE(PathBox()->selectedText(), PathBox()->text());
}

void DialogsTest::PathIsSelectedAgainWhenTheWindowIsBack() {
    PathBox()->setFocus();
    // Clears the selection made at opening, so that the one found at the end can only come from
    // the window being activated again.
    PathBox()->deselect();
    ModalScript script{[](QWidget* modal) { modal->close(); }};
    Trigger("N3");
    QVERIFY(script.Finished());
    // What the window manager does when the dialog has gone; offscreen nobody does it.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QCOMPARE(QApplication::focusWidget(), PathBox());
    QCOMPARE(PathBox()->selectedText(), PathBox()->text());
}

void DialogsTest::AboutAndAuthorPutTheFocusOnOk_data() {
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QWidget*>("dialog");
    // The cast makes the stored type exactly QWidget*, which is the type the column declares and
    // QFETCH asks for. A pointer of the dialog's own class would not match the column.
    QTest::newRow("about") << "N3" << static_cast<QWidget*>(DialAbt);
    QTest::newRow("author") << "N4" << static_cast<QWidget*>(DialAuth);
}

// Opens the same dialog twice, with one step of the script for each opening. The focus is noted
// four times: at opening, after Tab, after a click on the text, and at the second opening. The
// expected list is OK, memo, OK, OK: the memo can be reached by Tab, but a click on it leaves the
// focus on the button.
void DialogsTest::AboutAndAuthorPutTheFocusOnOk() {
    QFETCH(QString, menuItem);
    QFETCH(QWidget*, dialog);
    QList<QWidget*> focus;
    bool closedByEnter = false;
    bool visibleAfterEnterInText = false;
    ModalScript script{[&](QWidget* modal) {
                           WaitActive(modal);
                           focus.append(QApplication::focusWidget());
                           QTest::keyClick(modal, Qt::Key_Tab);
                           focus.append(QApplication::focusWidget());
                           // The memo has the focus here, so this Enter must not close the dialog.
                           // The same key in the second step goes to the button and must close it.
                           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                           visibleAfterEnterInText = modal->isVisible();
                           ClickText(modal);
                           focus.append(QApplication::focusWidget());
                           // Leaves the focus in the memo before closing. The second opening then
                           // shows that the dialog puts it back on OK and does not keep the last
                           // place.
                           QTest::keyClick(modal, Qt::Key_Tab);
                           modal->close();
                       },
                       [&](QWidget* modal) {
                           WaitActive(modal);
                           focus.append(QApplication::focusWidget());
                           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                           closedByEnter = !modal->isVisible();
                       }};
    for (int opening = 0; opening < 2; ++opening) Trigger(qPrintable(menuItem));

    QVERIFY(script.Finished());
    QCOMPARE(focus, (QList<QWidget*>{OkOf(dialog), MemoOf(dialog), OkOf(dialog), OkOf(dialog)}));
    QVERIFY(visibleAfterEnterInText);
    QVERIFY(closedByEnter);
}

// Unlike the about and author dialogs, help starts in its text and a click there keeps the focus.
// The first opening ends with a click on OK, and the second then starts on OK, so this dialog
// remembers where the focus was. The first expected value holds only while no earlier test has
// left the focus on that button.
void DialogsTest::HelpTextKeepsTheFocusAndEnter() {
    QList<QWidget*> focus;
    bool visibleAfterEnter = false;
    ModalScript script{[&](QWidget* modal) {
                           WaitActive(modal);
                           focus.append(QApplication::focusWidget());
                           QTest::keyClick(MemoOf(modal), Qt::Key_Return);
                           visibleAfterEnter = modal->isVisible();
                           ClickText(modal);
                           focus.append(QApplication::focusWidget());
                           QTest::mouseClick(OkOf(modal), Qt::LeftButton);
                       },
                       [&](QWidget* modal) {
                           WaitActive(modal);
                           focus.append(QApplication::focusWidget());
                           modal->close();
                       }};
    for (int opening = 0; opening < 2; ++opening) Trigger("Vespra11Help1");

    QVERIFY(script.Finished());
    QVERIFY(visibleAfterEnter);
    QCOMPARE(focus, (QList<QWidget*>{MemoOf(DialHelp), MemoOf(DialHelp), OkOf(DialHelp)}));
}

void DialogsTest::CtrlHomeAndCtrlEndScrollTheHelpText() {
    // The two positions start at -1, which no scroll bar here reports, so a step that did not run
    // cannot pass for a scroll to 0.
    int range = 0, atEnd = -1, atHome = -1;
    ModalScript script{[&](QWidget* modal) {
        WaitActive(modal);
        QPlainTextEdit* memo = MemoOf(modal);
        // Help may open with the focus on OK after an earlier test, so the memo is given it
        // explicitly before the keys are sent.
        memo->setFocus();
        QScrollBar* bar = memo->verticalScrollBar();
        range = bar->maximum();
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        atEnd = bar->value();
        QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
        atHome = bar->value();
        modal->close();
    }};
    Trigger("Vespra11Help1");

    QVERIFY(script.Finished());
    // With a range of 0 the end and the start would be the same position, and the two comparisons
    // below would prove nothing.
    QVERIFY(range > 0);
    QCOMPARE(atEnd, range);
    QCOMPARE(atHome, 0);
}

void DialogsTest::InformationDialogsIgnoreEscape_data() {
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("closing");
    // Three dialogs by four ways of closing make twelve rows, with names such as "N3, Enter on
    // OK".
    for (const char* menuItem : {"Vespra11Help1", "N3", "N4"})
        for (const char* closing : {"OK clicked", "Enter on OK", "Space on OK", "close command"})
            QTest::addRow("%s, %s", menuItem, closing) << menuItem << closing;
}

// Their one button is an OK button, not a cancel button.
void DialogsTest::InformationDialogsIgnoreEscape() {
    QFETCH(QString, menuItem);
    QFETCH(QString, closing);
    // Both flags start at the value that fails the test, so a step that never runs cannot pass.
    bool visibleAfterEscape = false;
    bool visibleAfterClosing = true;
    ModalScript script{[&](QWidget* modal) {
        WaitActive(modal);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        visibleAfterEscape = modal->isVisible();
        QPushButton* ok = OkOf(modal);
        ok->setFocus();
        // The row's text matches exactly one of these four conditions. Each way must close the
        // dialog after Escape has failed to, which shows that only Escape is ignored.
        if (closing == "OK clicked") QTest::mouseClick(ok, Qt::LeftButton);
        if (closing == "Enter on OK") QTest::keyClick(ok, Qt::Key_Return);
        if (closing == "Space on OK") QTest::keyClick(ok, Qt::Key_Space);
        if (closing == "close command") modal->close();
        visibleAfterClosing = modal->isVisible();
    }};
    Trigger(qPrintable(menuItem));

    QVERIFY(script.Finished());
    QVERIFY(script.unexpected.isEmpty());
    QVERIFY(visibleAfterEscape);
    QVERIFY(!visibleAfterClosing);
}

void DialogsTest::AboutAndAuthorShowEveryLineWithNothingToScroll_data() {
    QTest::addColumn<QString>("menuItem");
    QTest::newRow("about") << "N3";
    QTest::newRow("author") << "N4";
}

// Tabbed into, the memo takes the keys that would scroll it; its first and last lines stay
// whole in view.
void DialogsTest::AboutAndAuthorShowEveryLineWithNothingToScroll() {
    QFETCH(QString, menuItem);
    QRect first, last;
    QSize view;
    int scrollRange = -1, scrolledTo = -1;
    ModalScript script{[&](QWidget* modal) {
        WaitActive(modal);
        QPlainTextEdit* memo = MemoOf(modal);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Ctrl goes with End alone, to ask for the end of the whole text and not of the line. If
        // anything could scroll, one of these keys would move the view.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_End})
            QTest::keyClick(memo, key, key == Qt::Key_End ? Qt::ControlModifier : Qt::NoModifier);
        // A separate cursor on the document starts at position 0. Moving it to the end measures
        // the last line without moving the memo's own cursor, which could scroll the view. The
        // rectangles are in viewport coordinates, so a line above the view would have a negative
        // top.
        QTextCursor cursor(memo->document());
        first = memo->cursorRect(cursor);
        cursor.movePosition(QTextCursor::End);
        last = memo->cursorRect(cursor);
        view = memo->viewport()->size();
        scrollRange = memo->verticalScrollBar()->maximum();
        scrolledTo = memo->verticalScrollBar()->value();
        modal->close();
    }};
    Trigger(qPrintable(menuItem));

    QVERIFY(script.Finished());
    QCOMPARE(scrollRange, 0);
    QCOMPARE(scrolledTo, 0);
    QVERIFY2(first.top() >= 0, qPrintable(QStringLiteral("first line at %1").arg(first.top())));
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the strict comparison.
    // In a view 100 pixels high, a line ending at 99 is whole and one ending at 100 is cut.
    QVERIFY2(
        last.bottom() < view.height(),
        qPrintable(
            QStringLiteral("last line ends at %1 of %2").arg(last.bottom()).arg(view.height())));
}

// Positions are the frame's. On X11 a window that is resized once it exists is placed by its
// client area instead: the window keeps the size it was built with.
void DialogsTest::MainWindowFrameOpensAtItsFirstPosition() {
    QCOMPARE(Form1->frameGeometry().topLeft(), QPoint(282, 302));
    // The global pointer is kept while a second window exists and put back once that window is
    // destroyed, so the later tests go on with the first one.
    TForm1* shown = Form1;
    {
        TForm1 another;
        // The size is taken before the window is shown and compared once it is exposed, so a
        // resize during showing is caught.
        const QSize built = another.size();
        another.show();
        QVERIFY(QTest::qWaitForWindowExposed(&another));
        QCOMPARE(another.size(), built);
    }
    Form1 = shown;
}

void DialogsTest::MemoTextsKeepTheirBlanks_data() {
    QTest::addColumn<QWidget*>("dialog");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("firstLineBlanks");
    QTest::addColumn<int>("lastLineBlanks");
    QTest::addColumn<QList<int>>("linesEndingInABlank");
    QTest::addColumn<QList<int>>("emptyLines");
    QTest::newRow("help") << static_cast<QWidget*>(DialHelp) << 19 << 60 << 0
                          << QList<int>{8, 9, 18} << QList<int>{2, 11, 16};
    QTest::newRow("about") << static_cast<QWidget*>(DialAbt) << 9 << 61 << 50 << QList<int>{}
                           << QList<int>{2, 4, 6, 8};
    QTest::newRow("author") << static_cast<QWidget*>(DialAuth) << 6 << 0 << 57 << QList<int>{1}
                            << QList<int>{3, 5};
}

void DialogsTest::MemoTextsKeepTheirBlanks() {
    QFETCH(QWidget*, dialog);
    QFETCH(int, lineCount);
    QFETCH(int, firstLineBlanks);
    QFETCH(int, lastLineBlanks);
    QFETCH(QList<int>, linesEndingInABlank);
    QFETCH(QList<int>, emptyLines);
    const QStringList lines = MemoOf(dialog)->toPlainText().split(QLatin1Char('\n'));
    QList<int> endingInABlank, empty;
    for (int number = 1; number <= lines.size(); ++number) {
        // An empty line has no last character and goes only into the second list. A line of
        // nothing but blanks would go only into the first.
        if (lines[number - 1].endsWith(QLatin1Char(' '))) endingInABlank.append(number);
        if (lines[number - 1].isEmpty()) empty.append(number);
    }
    QCOMPARE(lines.size(), lineCount);
    QCOMPARE(LeadingBlanks(lines.first()), firstLineBlanks);
    QCOMPARE(LeadingBlanks(lines.last()), lastLineBlanks);
    QCOMPARE(endingInABlank, linesEndingInABlank);
    QCOMPARE(empty, emptyLines);
    QVERIFY(MemoOf(dialog)->isReadOnly());
}

void DialogsTest::FormsCarryTheSharedTexts_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    // What the form shows is read while the table is built, before any row is compared. The shared
    // texts are UTF-8 and are decoded here, so the comparison is between two QStrings.
    const auto row = [](const QByteArray& name, const QString& shown, const char* text) {
        QTest::newRow(name.constData()) << shown << QString::fromUtf8(text);
    };
    const auto action = [](const char* name) {
        return Form1->findChild<QAction*>(QString::fromLatin1(name))->text();
    };
    const auto menu = [](const char* name) {
        return Form1->findChild<QMenu*>(QString::fromLatin1(name))->title();
    };
    row("main caption", Form1->windowTitle(), texts::MainWindowCaption);
    // This holds only while no earlier test leaves another text in the path box.
    row("path box", PathBox()->text(), texts::PathBoxInitialText);
    row("path box name", PathBox()->accessibleName(), texts::PathBoxName);
    row("button", StartButton()->text(), texts::StartCaption);
    row("bar name", ProgressBar()->accessibleName(), texts::ProgressBarName);
    row("file menu", menu("N1"), texts::FileMenu);
    row("exit", action("N5"), texts::ExitItem);
    row("help menu", menu("N2"), texts::HelpMenu);
    row("help item", action("Vespra11Help1"), texts::HelpItem);
    row("about item", action("N3"), texts::AboutItem);
    row("author item", action("N4"), texts::AuthorItem);
    row("password caption", Password->windowTitle(), texts::PasswordCaption);
    row("password label", Password->Label1->text(), texts::PasswordLabel);
    row("confirmation label", Password->Label2->text(), texts::ConfirmationLabel);
    row("password OK", Password->BitBtn1->text(), texts::OkCaption);
    const struct {
        const char* name;
        QWidget* dialog;
        const char* caption;
        const char* memo;
    } dialogs[] = {{"help", DialHelp, texts::HelpCaption, texts::HelpText},
                   {"about", DialAbt, texts::AboutCaption, texts::AboutText},
                   {"author", DialAuth, texts::AuthorCaption, texts::AuthorText}};
    // Each dialog adds three rows, for example "help caption", "help memo" and "help OK".
    for (const auto& dialog : dialogs) {
        const QByteArray name(dialog.name);
        row(name + " caption", dialog.dialog->windowTitle(), dialog.caption);
        row(name + " memo", MemoOf(dialog.dialog)->toPlainText(), dialog.memo);
        row(name + " OK", OkOf(dialog.dialog)->text(), texts::OkCaption);
    }
}

void DialogsTest::FormsCarryTheSharedTexts() {
    QFETCH(QString, shown);
    QFETCH(QString, text);
    QCOMPARE(shown, text);
}

void DialogsTest::FormsHaveFixedClientSizes_data() {
    QTest::addColumn<QWidget*>("client");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("caption");
    // The main window is measured by its central widget, which leaves out the menu and the frame.
    // The dialogs are measured whole. Captions are written out here, so a changed shared text
    // shows up even though the forms still agree with it.
    QTest::newRow("main window") << Form1->centralWidget() << QSize(463, 106)
                                 << QStringLiteral("Кодировщик");
    QTest::newRow("password") << static_cast<QWidget*>(Password) << QSize(394, 147)
                              << QStringLiteral("Пароль");
    QTest::newRow("help") << static_cast<QWidget*>(DialHelp) << QSize(514, 230) << "Help";
    QTest::newRow("about") << static_cast<QWidget*>(DialAbt) << QSize(449, 173) << "About Program";
    QTest::newRow("author") << static_cast<QWidget*>(DialAuth) << QSize(492, 136) << "Author";
}

void DialogsTest::FormsHaveFixedClientSizes() {
    QFETCH(QWidget*, client);
    QFETCH(QSize, size);
    QFETCH(QString, caption);
    QCOMPARE(client->size(), size);
    // For a dialog this is the dialog itself, for the central widget it is Form1. Equal minimum
    // and maximum sizes are what keep the user from resizing the window.
    QWidget* window = client->window();
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(window->windowTitle(), caption);
    if (window == Form1) {
        QVERIFY(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    }
}

// Supplies main() with a QApplication, which widgets need. The generated moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
