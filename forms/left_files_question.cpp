#include "forms/left_files_question.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

#include "engine/job.h"
#include "engine/key_rule.h"
#include "engine/left_undone.h"
#include "engine/recovery/kept_reasons.h"
#include "engine/shown_name.h"
#include "forms/button_focus.h"
#include "forms/password_entries.h"
#include "forms/texts.h"
#include "platform/thread.h"

namespace {

// In the order of the texts given to AskQuestion, since its index is compared with these; a box
// closed otherwise gives the last, Later.
enum Answer { Finish, GiveBack, Later };

constexpr int BarMaximum = 100;

// The worker's, from its start until it has ended: a worker takes no parameter.
struct RecoveryRun {
    std::function<RecoveryOutcome(RecoveryWay, const std::string&, RecoveryProgress)> recover;
    RecoveryWay way = RecoveryWay::Finish;
    std::string key;
    MainWindowView* view = nullptr;
    WindowJobDisplay* display = nullptr;
};
// Filled before the thread is created, so the worker finds it complete without a lock.
RecoveryRun Run;

void ShowRecoveryProgress(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return;
    // With done capped at total the bar cannot pass BarMaximum: 50 of 200 gives 0.25 and position
    // 25.
    const double part = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    Run.display->SetProgressPosition(static_cast<int>(part * BarMaximum));
}

// None when it failed: an exception must not leave the worker.
std::optional<RecoveryOutcome> RecoverAsChosen() {
    try {
        return Run.recover(Run.way, Run.key, ShowRecoveryProgress);
    } catch (...) {
        return std::nullopt;
    }
}

// Its last steps give the window back as it was at start-up: the user started nothing.
std::uint32_t RecoveryWorker(void*) {
    const std::optional<RecoveryOutcome> outcome = RecoverAsChosen();
    Run.key.clear();
    const RecoveryMessage message =
        outcome ? RecoveryOutcomeMessage(Run.way, *outcome)
                : RecoveryMessage{texts::UnknownErrorMessage, texts::ErrorTitle};
    if (outcome && !outcome->wrongKey) Run.display->SetProgressPosition(BarMaximum);
    Run.display->ShowMessage(message.text.c_str(), message.title);
    Run.display->SetProgressPosition(0);
    Run.view->CarryOut([] { Run.view->SetButtonEnabled(true); });
    return 0;
}

// How much of a file is done, never "0%" for a file begun nor "100%" for one not finished.
int PercentDone(const LeftFile& left) {
    // An empty file would divide by zero.
    if (left.file.length == 0) return 0;
    const double part = static_cast<double>(std::min(left.encodedBytes, left.file.length)) /
                        static_cast<double>(left.file.length);
    // The cast cuts the fraction off: 1 of 1000 bytes gives 0, raised to 1 below. In a very large
    // file the division can round up to 1.0, which the limit of 99 catches.
    int percent = static_cast<int>(part * 100);
    if (left.encodedBytes > 0) percent = std::max(percent, 1);
    if (left.encodedBytes < left.file.length) percent = std::min(percent, 99);
    return percent;
}

void AppendCount(std::string& text, const char* what, std::size_t count) {
    text += '\n';
    text += what;
    text += std::to_string(count);
    text += ':';
}

// Each line as lineOf gives it, the first `named`, then how many more.
template <typename Item, typename LineOf>
void AppendLines(std::string& text, const std::vector<Item>& items, std::size_t named,
                 LineOf lineOf) {
    // Of 7 items with 5 named, five get a line and a last line tells of 2 more; with 5 or fewer
    // there is no last line.
    const std::size_t shown = std::min(items.size(), named);
    for (std::size_t index = 0; index < shown; ++index) text += '\n' + lineOf(items[index]);
    if (items.size() > shown)
        text += '\n' + std::string(RussianCompletionWords.andMore) +
                std::to_string(items.size() - shown) + '.';
}

}  // namespace

// Both are kept by reference and reach the worker as pointers in Run, so they must outlive a
// running recovery.
LeftFilesQuestion::LeftFilesQuestion(MainWindowView& window, WindowJobDisplay& jobDisplay)
    : view(window), display(jobDisplay) {}

void LeftFilesQuestion::AskAtStartUp(const RecoveryCalls& calls) {
    if (!calls.listLeftFiles || !calls.recoverLeftFiles) return;
    const std::vector<LeftFile> files = FilesToAskAbout(calls.listLeftFiles());
    if (files.empty()) return;
    const int answer =
        view.AskQuestion(LeftFilesQuestionText(files).c_str(), texts::LeftFilesTitle,
                         {texts::FinishAnswer, texts::GiveBackAnswer, texts::LaterAnswer});
    const std::optional<TypedPasswords> typed =
        answer == Finish || answer == GiveBack ? AskPasswordsTwice(view) : std::nullopt;
    if (typed && typed->agreed) {
        StartRecovery(calls, answer == Finish ? RecoveryWay::Finish : RecoveryWay::GiveBack,
                      CheckKey(typed->first).key);
        return;
    }
    // The window showed before any control had the focus, and the question took it then.
    FocusThePathBox(view);
}

bool LeftFilesQuestion::StartRecovery(const RecoveryCalls& calls, RecoveryWay way,
                                      const std::string& key) {
    Run = {calls.recoverLeftFiles, way, key, &view, &display};
    DisableButton(view);
    display.SetProgressMinimum(0);
    display.SetProgressMaximum(BarMaximum);
    display.SetProgressPosition(0);
    platform::ReleaseThread(WorkerThread);
    WorkerThread = platform::CreateThread(RecoveryWorker);
    if (WorkerThread != nullptr) return true;
    ShowEndingMessage(view, texts::UnknownErrorMessage, texts::ErrorTitle);
    view.SetButtonEnabled(true);
    return false;
}

std::vector<LeftFile> FilesToAskAbout(const std::vector<LeftFile>& listed) {
    std::vector<LeftFile> files;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(files),
                 [](const LeftFile& left) { return !left.file.heldByRunningJob; });
    return files;
}

std::string LeftFilesQuestionText(const std::vector<LeftFile>& files) {
    const bool one = files.size() == 1;
    std::string text = one ? texts::LeftFileIntro : texts::LeftFilesIntro;
    AppendLines(text, files, QuestionFilesNamed, [](const LeftFile& left) {
        return ShownName(left.file.path) + " (" + texts::PartDone +
               std::to_string(PercentDone(left)) + "%)";
    });
    text += '\n';
    text += one ? texts::LeftFileQuestion : texts::LeftFilesQuestion;
    return text;
}

// A wrong key gives its own message and no lists. Otherwise a list appears only when it has
// entries, so a recovery with none gives just the opening text.
RecoveryMessage RecoveryOutcomeMessage(RecoveryWay way, const RecoveryOutcome& outcome) {
    if (outcome.wrongKey) return {texts::WrongKeyMessage, texts::ErrorTitle};
    const bool finish = way == RecoveryWay::Finish;
    std::string text = finish ? texts::FinishedRecovery : texts::GivenBackRecovery;
    if (!outcome.whole.empty()) {
        AppendCount(text, finish ? texts::FinishedFiles : texts::GivenBackFiles,
                    outcome.whole.size());
        AppendLines(text, outcome.whole, FilesNamed,
                    [](const std::string& path) { return ShownName(path); });
    }
    if (!outcome.kept.empty()) {
        AppendCount(text, texts::KeptFiles, outcome.kept.size());
        AppendLines(text, outcome.kept, FilesNamed, [](const RecoveryOutcome::Kept& kept) {
            // The reason's value is the index into the texts, so both must keep the same order.
            return ShownName(kept.path) + " — " + RussianKeptReasons[static_cast<int>(kept.reason)];
        });
    }
    return {text, texts::RecoveryTitle};
}
