// The question at start-up about files earlier jobs left partly done, answered as a user answers
// it: each answer and what follows, against a recovery that records how it was called.

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <thread>

#include "../window_cases.h"
#include "engine/job.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"
#include "forms_fixture.h"

namespace {

// What the question looked like when the script reached it, kept for checks after the box has
// gone.
struct ShownQuestion {
    ShownBox box;
    QStringList answers;  // as they stand from left to right
};

// Records the question and presses the answer's button, or Escape.
ModalScript::Step Answer(const QString& answer, ShownQuestion* shown) {
    // An empty answer stands for Escape. If no button carries the given text, nothing is pressed
    // and the box stays open for the script's next step.
    return [answer, shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        // Here plain means just that there is no icon; the question has several buttons, unlike
        // the boxes AcceptBox records.
        shown->box = {box->text(), box->windowTitle(), box->icon() == QMessageBox::NoIcon};
        QList<QAbstractButton*> buttons = box->buttons();
        // The order of buttons() need not be the order on screen, so they are sorted by their
        // global x position.
        std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        for (QAbstractButton* button : buttons) shown->answers.append(button->text());
        if (answer.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* button : buttons)
            if (button->text() == answer) button->click();
    };
}

// Stands for a user who gives up at the password: the dialog is closed with nothing typed.
ModalScript::Step ClosePasswordDialog() {
    return [](QWidget* modal) {
        QCOMPARE(modal, Password);
        modal->close();
    };
}

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

class LeftFilesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { CreateForms(); }
    // The question comes as the window shows, before any control has the focus.
    void init() {
        ResetJobState();
        Form1->setFocus();
    }
    void cleanup() { WaitForJobEnd(); }

    void AnswerLeadsToItsRecoveryAndMessage_data();
    void AnswerLeadsToItsRecoveryAndMessage();
    void EscapeIsLater();
    void NoQuestionWithoutFilesLeft();

  private:
    // Runs one question to its end. Finished() turns true when the last step begins, so the job is
    // waited for after it, and the state of the window is compared last. A failed check here
    // leaves Ask, not the test that called it.
    void Ask(ModalScript& script, FakeRecovery& recovery) {
        Form1->AskAboutLeftFiles(recovery.Calls());
        QTRY_VERIFY_WITH_TIMEOUT(script.Finished(), 20000);
        WaitForJobEnd();
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(StateOfButton(), Idle());
        QCOMPARE(Form1->focusWidget(), PathBox());
    }
};

void LeftFilesTest::AnswerLeadsToItsRecoveryAndMessage_data() {
    QTest::addColumn<int>("row");
    for (std::size_t index = 0; index < std::size(LeftFilesCases); ++index)
        QTest::newRow(LeftFilesCases[index].name) << static_cast<int>(index);
}

// The steps follow the table row: the question, then the password dialog unless the third answer
// was chosen, then a message box if the row has a message. A row with answer 0, both entries and a
// message gives three steps; one with answer 2 and no message gives one. A window beyond these
// ends up in script.unexpected and fails Ask.
void LeftFilesTest::AnswerLeadsToItsRecoveryAndMessage() {
    QFETCH(int, row);
    const LeftFilesCase& answer = LeftFilesCases[row];
    FakeRecovery recovery;
    ShownQuestion question;
    ShownBox shown;
    std::vector<ModalScript::Step> steps{Answer(Utf8(LeftFilesAnswers[answer.answer]), &question)};
    if (answer.answer != 2)
        steps.push_back(answer.first == nullptr
                            ? ClosePasswordDialog()
                            : TypePasswords(Utf8(answer.first), Utf8(answer.second)));
    if (answer.message != nullptr) steps.push_back(AcceptBox(&shown));
    ModalScript script(steps);
    Ask(script, recovery);

    QCOMPARE(question.box.text, Utf8(AskedAboutLeftFiles));
    QCOMPARE(question.box.title, Utf8(AskedAboutLeftFilesTitle));
    QVERIFY(question.box.plain);
    QCOMPARE(question.answers, (QStringList{Utf8(LeftFilesAnswers[0]), Utf8(LeftFilesAnswers[1]),
                                            Utf8(LeftFilesAnswers[2])}));
    QCOMPARE(recovery.calls.load(), answer.recovers ? 1 : 0);
    if (answer.recovers) {
        QCOMPARE(recovery.way, answer.way);
        // The recovery must run off the thread that serves the window, which is the one this test
        // runs on.
        QVERIFY(recovery.thread != std::this_thread::get_id());
    }
    // A row that recovers needs a title, since comparing a null one with a string is undefined;
    // the test of recovers comes first to skip the other rows.
    if (answer.recovers && answer.title == std::string("Состояние")) {
        QCOMPARE(recovery.key, std::string(LeftFilesKey));
    }
    if (answer.message != nullptr) {
        QCOMPARE(shown.text, Utf8(answer.message));
        QCOMPARE(shown.title, Utf8(answer.title));
        QVERIFY(shown.plain);
    }
}

void LeftFilesTest::EscapeIsLater() {
    FakeRecovery recovery;
    ShownQuestion question;
    // With a single step, a password dialog after Escape would count as unexpected.
    ModalScript script{Answer(QString(), &question)};
    Ask(script, recovery);
    QCOMPARE(question.box.title, Utf8(AskedAboutLeftFilesTitle));
    QCOMPARE(recovery.calls.load(), 0);
}

void LeftFilesTest::NoQuestionWithoutFilesLeft() {
    FakeRecovery recovery;
    // Emptied before Calls() is handed over, so the form is asked about no files at all.
    recovery.files.resize(0);
    // Without steps, the script closes and records a question that opens, so the call cannot hang
    // on it.
    ModalScript script{};
    Form1->AskAboutLeftFiles(recovery.Calls());
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(recovery.calls.load(), 0);
}

QTEST_MAIN(LeftFilesTest)
#include "left_files_test.moc"
