// The question at start-up about files earlier jobs left partly done, answered as a user answers
// it: each answer and what follows, against a recovery that records how it was called.

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "../window_cases.h"
#include "engine/job.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"
#include "forms_fixture.h"
#include "platform/thread.h"

namespace {

// Puts a recovery that records its calls behind the real forms and plays the user at the start-up
// question. Each test makes its recovery first and opens the forms on it, since the question comes
// at start-up. The table-driven test then follows the answer through the password dialog and
// message its case expects. What the recovery recorded is read only after the forms are closed,
// when the worker thread has been waited for.
const std::wstring QuestionTitle = Utf16Of(AskedAboutLeftFilesTitle);
// The box's buttons for the answers, in their order; 0 is Escape.
constexpr std::array<int, 3> AnswerIds{IDYES, IDNO, IDCANCEL};

class LeftFilesTest : public FormsTest {
  protected:
    // The forms come with each case's recovery.
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ResetJobState();
    }

    void OpenForms(FakeRecovery& recovery) {
        forms = std::make_unique<FormsThread>(recovery.Calls());
        ASSERT_NE(Main(), nullptr);
    }

    void CloseForms() {
        EXPECT_TRUE(WaitUntil([] { return !platform::ThreadIsRunning(WorkerThread); }));
        EXPECT_TRUE(WaitIdle());
        // Wine hands the focus back once the window manager has told it the dialog has gone.
        EXPECT_TRUE(
            WaitUntil([this] { return FocusOf(Control(IDC_EDIT1)) == Control(IDC_EDIT1); }));
        forms.reset();
        ResetJobState();
    }
};

std::vector<std::wstring> Answers() {
    std::vector<std::wstring> answers;
    for (const char* answer : LeftFilesAnswers) answers.push_back(Utf16Of(answer));
    return answers;
}

TEST_F(LeftFilesTest, AnswerLeadsToItsRecoveryAndMessage) {
    for (const LeftFilesCase& answer : LeftFilesCases) {
        SCOPED_TRACE(answer.name);
        FakeRecovery recovery;
        OpenForms(recovery);
        const ShownBox question = AnswerBox(Process(), QuestionTitle, AnswerIds[answer.answer]);
        EXPECT_EQ(Utf8Of(question.text), AskedAboutLeftFiles);
        EXPECT_EQ(question.buttons, Answers());
        // Index 2 is IDCANCEL, the answer after which no password is asked.
        if (answer.answer != 2) {
            HWND dialog = WaitForWindow(Process(), PasswordCaption);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(WaitForeground(dialog));
            // A case without a first password closes the dialog instead of typing.
            if (answer.first == nullptr)
                PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            else
                TypePasswords(dialog, Utf16Of(answer.first), Utf16Of(answer.second));
        }
        if (answer.message != nullptr) {
            const ShownBox shown = AcceptBox(Process(), Utf16Of(answer.title));
            EXPECT_EQ(Utf8Of(shown.text), answer.message);
            EXPECT_TRUE(shown.plain);
        }
        CloseForms();
        EXPECT_EQ(recovery.calls, answer.recovers ? 1 : 0);
        if (answer.recovers) {
            EXPECT_EQ(recovery.way, answer.way);
        }
        // Comparing with a std::string compares the text; two plain pointers would compare
        // addresses.
        if (answer.recovers && answer.title == std::string("Состояние")) {
            EXPECT_EQ(recovery.key, LeftFilesKey);
        }
    }
}

TEST_F(LeftFilesTest, EscapeIsLater) {
    FakeRecovery recovery;
    OpenForms(recovery);
    AnswerBox(Process(), QuestionTitle, 0);
    EXPECT_FALSE(HasWindow(Process(), PasswordCaption));
    CloseForms();
    EXPECT_EQ(recovery.calls, 0);
}

TEST_F(LeftFilesTest, NoQuestionWithoutFilesLeft) {
    FakeRecovery recovery;
    // Must come before the forms open, or the question would already have been decided.
    recovery.files.clear();
    OpenForms(recovery);
    EXPECT_TRUE(WaitForeground(Main()));
    EXPECT_FALSE(HasWindow(Process(), QuestionTitle));
    CloseForms();
}

}  // namespace
