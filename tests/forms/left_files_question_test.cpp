// The question at start-up about files earlier jobs left partly done, on a fake window: when it
// is asked and what it says, which answer leads to which recovery with which key, the messages
// that end it, and the recovery on the worker while the window goes on.

#include "forms/left_files_question.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/job.h"
#include "fake_window.h"
#include "forms/start_control.h"
#include "platform/thread.h"
#include "window_cases.h"

namespace {

// Tests in which no recovery starts wait on this too, so it must also hold when there is no
// worker.
bool RecoveryEnded() {
    return !platform::ThreadIsRunning(WorkerThread);
}

class LeftFilesQuestionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetJobState();
        window.display = &display;
        JobWindow = &display;
        // The question comes as the window shows, before any control has the focus.
        window.focus = MainWindowView::Control::None;
    }
    void TearDown() override {
        release = true;
        window.RunEventsUntil(RecoveryEnded);
        EXPECT_EQ(window.droppedHandOffs, 0);
        ResetJobState();
        JobWindow = nullptr;
    }

    void TypeOnAsking(const char* first, const char* second) {
        // A null first stands for a dialog the user cancels: the boxes stay as they are and
        // AskPasswords returns false. The lambda keeps the bare pointers until the dialog shows,
        // so the texts must live that long.
        window.passwordDialogAccepted = first != nullptr;
        window.onPasswordDialog = [this, first, second] {
            if (first == nullptr) return;
            window.passwordBox1 = first;
            window.passwordBox2 = second;
        };
    }

    // The window as at start-up, the focus in the path box, once the question has had its
    // answer and whatever followed it.
    void ExpectAsAtStartUp() const {
        EXPECT_EQ(window.caption, CaptionStart);
        EXPECT_TRUE(window.buttonEnabled);
        EXPECT_EQ(window.focus, MainWindowView::Control::Edit1);
    }

    // A recovery that tells it is half-way, then waits until released.
    RecoveryCalls HeldRecovery() {
        // Only the recovery itself is replaced; the left files are still listed by the fake.
        RecoveryCalls calls = recovery.Calls();
        calls.recoverLeftFiles = [this](RecoveryWay, const std::string&,
                                        RecoveryProgress progress) {
            progress(1, 2);
            // Set after the progress call has returned, so whoever sees it true knows that the
            // recovery is running and has told how far it is.
            halfWay = true;
            while (!release) std::this_thread::yield();
            return RecoveryOutcome{};
        };
        return calls;
    }

    void AnswerWithTheKey(int answer, const RecoveryCalls& calls) {
        // The same password goes into both boxes, so the two entries agree. When this returns the
        // question has been answered, but the recovery may still be running.
        window.answer = answer;
        TypeOnAsking(LeftFilesPassword, LeftFilesPassword);
        question.AskAtStartUp(calls);
    }

    // Atomic, as the worker and the test's thread both use them while the recovery is held.
    std::atomic<bool> halfWay{false};
    std::atomic<bool> release{false};
    // The order of these members is needed: display is built from window, question from both, and
    // destruction runs the other way round.
    FakeWindow window;
    WindowJobDisplay display{window};
    LeftFilesQuestion question{window, display};
    FakeRecovery recovery;
};

// Each case gives the answer, the two entries typed, whether and which way files are recovered,
// and the message expected, if there is one.
class LeftFilesAnswer : public LeftFilesQuestionTest,
                        public ::testing::WithParamInterface<LeftFilesCase> {};

TEST_P(LeftFilesAnswer, LeadsToItsRecoveryAndMessage) {
    const LeftFilesCase& answer = GetParam();
    window.answer = answer.answer;
    TypeOnAsking(answer.first, answer.second);
    question.AskAtStartUp(recovery.Calls());
    // The recovery is on another thread and may need this one to handle its events, so its results
    // are looked at only after it has ended.
    window.RunEventsUntil(RecoveryEnded);

    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].text, AskedAboutLeftFiles);
    EXPECT_EQ(window.questions[0].title, AskedAboutLeftFilesTitle);
    EXPECT_EQ(window.questions[0].answers,
              std::vector<std::string>(std::begin(LeftFilesAnswers), std::end(LeftFilesAnswers)));
    // Answer 2 must open no password dialog. The other answers open it once, whether or not the
    // passwords typed then let a recovery start.
    EXPECT_EQ(window.passwordDialogs, answer.answer == 2 ? 0 : 1);
    EXPECT_EQ(recovery.calls, answer.recovers ? 1 : 0);
    if (answer.recovers) {
        EXPECT_EQ(recovery.way, answer.way);
        // The comparison goes through std::string, as two char pointers would be compared by
        // address. The other key is "пароль" in Windows-1251, one byte for each letter.
        EXPECT_EQ(recovery.key, answer.first == std::string(LeftFilesPassword)
                                    ? LeftFilesKey
                                    : "\xEF\xE0\xF0\xEE\xEB\xFC");
        // On the window's own thread a recovery would keep the window from handling events until
        // it ended.
        EXPECT_NE(recovery.thread, std::this_thread::get_id());
    }
    if (answer.message == nullptr) {
        EXPECT_TRUE(window.boxes.empty());
    } else {
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0].text, answer.message);
        EXPECT_EQ(window.boxes[0].title, answer.title);
    }
    // The job's key is not the recovery's.
    EXPECT_EQ(Key, "");
    ExpectAsAtStartUp();
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftFilesAnswer, ::testing::ValuesIn(LeftFilesCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AskedCase {
    const char* name;
    std::vector<LeftFile> files;
    const char* text;  // none: no question
};

// Here the list of left files changes from case to case, and the question's text, or its absence,
// is what is compared.
class LeftFilesAsked : public LeftFilesQuestionTest,
                       public ::testing::WithParamInterface<AskedCase> {};

TEST_P(LeftFilesAsked, OnlyWhenFilesAreLeft) {
    const std::vector<LeftFile> files = GetParam().files;
    RecoveryCalls calls = recovery.Calls();
    calls.listLeftFiles = [files] { return files; };
    question.AskAtStartUp(calls);

    EXPECT_EQ(window.passwordDialogs, 0);
    EXPECT_EQ(recovery.calls, 0);
    if (GetParam().text == nullptr) {
        EXPECT_TRUE(window.questions.empty());
        // The window's own opening puts the focus where it belongs.
        EXPECT_EQ(window.focus, MainWindowView::Control::None);
    } else {
        ASSERT_EQ(window.questions.size(), 1u);
        EXPECT_EQ(window.questions[0].text, GetParam().text);
        ExpectAsAtStartUp();
    }
}

// Each file lacks as many parts of 1000 as its number says: /f1 has 999 done, which is 99.9% and
// shown as 99%, and /f7 has 993, shown the same way. Seven is two more than the five named, hence
// the "2" in the expected text.
std::vector<LeftFile> SevenFiles() {
    std::vector<LeftFile> files;
    for (int index = 1; index <= 7; ++index)
        files.push_back(LeftFileOf("/f" + std::to_string(index), 1000, 1000 - index));
    return files;
}

// A running job's file, marked by the last argument, is neither named nor counted: /r is missing
// from the last text, and alone such a file brings no question. There too 1 of 1000000 is raised
// to 1%, while /e, with 0 of 0, must not lead to a division by zero and reads 0%.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeftFilesAsked,
    ::testing::Values(AskedCase{"NoneLeft", {}, nullptr},
                      AskedCase{"OnlyARunningJobs", {LeftFileOf("/a", 10, 5, true)}, nullptr},
                      // Never "0%" for a file begun, nor "100%" for one not finished; a name the
                      // shell would take apart is shown quoted.
                      AskedCase{"One",
                                {LeftFileOf("/a\nb", 1000, 999)},
                                "Прежнее задание оставило частично обработанным файл:\n"
                                "'/a'$'\\n''b' (обработано 99%)\n"
                                "Завершить его обработку или вернуть его в исходное состояние?"},
                      AskedCase{"SevenTheFirstFiveNamed", SevenFiles(),
                                "Прежнее задание оставило частично обработанными файлы:\n"
                                "/f1 (обработано 99%)\n/f2 (обработано 99%)\n/f3 (обработано 99%)\n"
                                "/f4 (обработано 99%)\n/f5 (обработано 99%)\n"
                                "и ещё 2.\n"
                                "Завершить их обработку или вернуть их в исходное состояние?"},
                      AskedCase{"EmptyAndBarelyBegun",
                                {LeftFileOf("/e", 0, 0), LeftFileOf("/b", 1000000, 1),
                                 LeftFileOf("/r", 10, 5, true)},
                                "Прежнее задание оставило частично обработанными файлы:\n"
                                "/e (обработано 0%)\n/b (обработано 1%)\n"
                                "Завершить их обработку или вернуть их в исходное состояние?"}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutcomeCase {
    const char* name;
    RecoveryWay way;
    RecoveryOutcome outcome;
    const char* text;
};

// The message is made from the way and the outcome alone, so these cases need neither the window
// nor the fixture.
class LeftFilesOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(LeftFilesOutcome, IsToldAsItCame) {
    const RecoveryMessage message = RecoveryOutcomeMessage(GetParam().way, GetParam().outcome);
    EXPECT_EQ(message.text, GetParam().text);
    EXPECT_EQ(std::string(message.title), "Состояние");
}

// Two more than the ten names a message lists: the heading must count all 12 and the last line the
// 2 left out.
RecoveryOutcome TwelveWhole() {
    RecoveryOutcome outcome;
    for (int index = 1; index <= 12; ++index) outcome.whole.push_back("/w" + std::to_string(index));
    return outcome;
}

// One file for each of two reasons, so each name must be followed by its own words. No file is
// whole, so the message has no part about those.
RecoveryOutcome AllKept() {
    RecoveryOutcome outcome;
    outcome.kept = {{"/k1", RecoveryOutcome::KeptReason::OpenElsewhere},
                    {"/k2", RecoveryOutcome::KeptReason::ChangedSince}};
    return outcome;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftFilesOutcome,
    ::testing::Values(OutcomeCase{"NothingToDo", RecoveryWay::Finish, {}, "Обработка завершена!"},
                      OutcomeCase{"TheFirstTenNamed", RecoveryWay::GiveBack, TwelveWhole(),
                                  "Возврат завершён!\nВозвращено в исходное состояние файлов: 12:\n"
                                  "/w1\n/w2\n/w3\n/w4\n/w5\n/w6\n/w7\n/w8\n/w9\n/w10\nи ещё 2."},
                      OutcomeCase{
                          "AllKept", RecoveryWay::Finish, AllKept(),
                          "Обработка завершена!\nОставлено частично обработанными файлов: 2:\n"
                          "/k1 — открыт другой программой\n/k2 — изменён после задания"}),
    [](const auto& info) { return std::string(info.param.name); });

// The recovery of a large file takes a while: the window goes on meanwhile, its button
// disabled, its bar showing how far the recovery is; full at the message, empty after it.
TEST_F(LeftFilesQuestionTest, RecoveryRunsOnTheWorkerWhileTheWindowGoesOn) {
    // Returns while the recovery is still held, so the checks up to the release see the window as
    // it is during one.
    AnswerWithTheKey(0, HeldRecovery());
    EXPECT_FALSE(window.buttonEnabled);
    EXPECT_EQ(window.focus, MainWindowView::Control::None);
    // halfWay may be true before the window has handled the paint, so the painted values are
    // waited for as well. The test for an empty list must come before back().
    window.RunEventsUntil(
        [&] { return halfWay && !window.painted.empty() && window.painted.back().position > 0; });
    // One of two parts done makes 50 on a bar from 0 to 100.
    EXPECT_EQ(window.painted.back(), (ProgressState::Values{0, 100, 50}));
    EXPECT_TRUE(window.boxes.empty());
    release = true;
    window.RunEventsUntil(RecoveryEnded);

    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Обработка завершена!");
    // The box copied the last paint at the moment it showed, while painted.back() is by now a
    // later one.
    EXPECT_EQ(window.boxes[0].progress.position, 100);
    EXPECT_EQ(window.painted.back().position, 0);
    ExpectAsAtStartUp();
}

// Closing waits for the recovery, as for a job, and shows no message that would hold it.
TEST_F(LeftFilesQuestionTest, ClosingDuringARecoveryWaitsForItWithoutAMessage) {
    AnswerWithTheKey(1, HeldRecovery());
    // Makes sure that closing meets a recovery under way. Without load() the lambda would return
    // the atomic itself, which cannot be copied.
    window.RunEventsUntil([&] { return halfWay.load(); });
    // RunEventsUntil calls onWait as it begins, so the recovery is let go only once FormClose
    // waits in such a loop. It is set after the wait above, which would otherwise have released
    // the recovery too early.
    window.onWait = [&] { release = true; };
    StartControl control(window, display);
    EXPECT_TRUE(control.FormClose());
    EXPECT_TRUE(RecoveryEnded());
    EXPECT_TRUE(window.boxes.empty());
}

TEST_F(LeftFilesQuestionTest, ARecoveryThatFailsIsReported) {
    RecoveryCalls calls = recovery.Calls();
    // The return type is written out because a body that only throws would be taken to return
    // void.
    calls.recoverLeftFiles = [](RecoveryWay, const std::string&,
                                RecoveryProgress) -> RecoveryOutcome {
        throw std::runtime_error("record unreadable");
    };
    AnswerWithTheKey(0, calls);
    window.RunEventsUntil(RecoveryEnded);
    ASSERT_EQ(window.boxes.size(), 1u);
    // The exception's own text does not reach the user; the box has the general message instead.
    EXPECT_EQ(window.boxes[0].text, "Неизвестная ошибка!");
    EXPECT_EQ(window.boxes[0].title, "Ошибка");
    ExpectAsAtStartUp();
}

}  // namespace
