#include "cli/program.h"

#include <chrono>
#include <optional>
#include <thread>

#include "cli/cli_texts.h"
#include "cli/console.h"
#include "cli/dry_run.h"
#include "cli/options.h"
#include "cli/stop_signals.h"
#include "cli/terminal_display.h"
#include "engine/encode_job.h"
#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/left_undone.h"
#include "engine/transform.h"
#include "platform/thread.h"

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// The job's thread starts without a parameter.
PlannedRun Job;

std::uint32_t RunJobThread(void*) {
    RunJobOver(Job);
    return 0;
}

int Fail(const std::string& message) {
    console::WriteError("vespra-cli: " + message + "\n");
    return exit_status::UsageError;
}

int Refuse(const PlanRefusal& refusal, const CliTexts& texts) {
    using Why = PlanRefusal::Why;
    switch (refusal.why) {
        case Why::None:
            return 0;
        case Why::NoSuchPath:
            return Fail(texts.noSuchPath + refusal.what);
        case Why::FileSystemRoot:
            return Fail(texts.fileSystemRoot + refusal.what);
        case Why::SamePlaceTwice:
            return Fail(texts.overlappingPath + refusal.what);
        case Why::PasswordFileInside:
            return Fail(texts.passwordFileInside + refusal.what);
        case Why::HeldByAnotherJob:
            return Fail(texts.heldByAnotherJob + refusal.what);
        case Why::KeyLength:
            return Fail(texts.wrongLength);
        case Why::KeyCharacter:
            return Fail(texts.characterRefused + refusal.what);
    }
    return exit_status::UsageError;
}

// A stop while the prompt waits ends it, whatever the read made of the keys pressed.
bool Interrupted(const console::HiddenLine& line) {
    return line.status == console::LineStatus::Interrupted || stop_signals::ExitStatus() != 0;
}

// The first entry is checked before the second is asked for, as a window refuses a character
// as it is typed.
int AskForKey(JobPlan& plan, const CliTexts& texts) {
    const console::HiddenLine first = console::ReadHiddenLine(texts.passwordPrompt);
    if (first.status == console::LineStatus::NoTerminal) return Fail(texts.noTerminal);
    if (Interrupted(first)) return stop_signals::ExitStatus();
    if (const int refused = Refuse(AddKey(plan, first.text), texts); refused != 0) return refused;
    const console::HiddenLine second = console::ReadHiddenLine(texts.confirmationPrompt);
    if (Interrupted(second)) return stop_signals::ExitStatus();
    if (second.status != console::LineStatus::Read || second.text != first.text) {
        return Fail(texts.mismatch);
    }
    return 0;
}

int TakeKey(JobPlan& plan, const CliOptions& options, const CliTexts& texts) {
    if (!options.hasPasswordFile) return AskForKey(plan, texts);
    const std::optional<std::string> line = console::FirstLineOf(options.passwordFile);
    if (!line) return Fail(texts.passwordFileUnreadable + options.passwordFile);
    return Refuse(AddKey(plan, *line), texts);
}

void RunJobShowingProgress(TerminalJobDisplay& display, const CliTexts& texts, bool showProgress) {
    platform::ThreadHandle worker = platform::CreateThread(RunJobThread);
    if (worker == nullptr) {
        RunJobOver(Job);
        return;
    }
    ProgressLinePrinter printer;
    while (platform::ThreadIsRunning(worker)) {
        std::this_thread::sleep_for(RedrawInterval);
        if (showProgress) printer.Draw(ProgressLine(display.Figures(), texts));
    }
    platform::ReleaseThread(worker);
    printer.Clear();
}

// What the transform pass would tell beyond the files listed: targets that are no files,
// folders held by another job or that cannot be listed.
int ReportDryRun(const CliTexts& texts) {
    std::string report = LeftUndoneText(*texts.completion);
    report += "\n" + std::string(texts.dryRunTotals) + std::to_string(dry_run::FilesToChange()) +
              "\n" + texts.dryRunLeftOut + std::to_string(dry_run::FilesToLeaveAlone()) + "\n";
    console::WriteOut(report);
    const bool leftAlone = dry_run::FilesToLeaveAlone() > 0 || AnythingLeftUndone();
    return leftAlone ? exit_status::LeftUndone : exit_status::AllDone;
}

int RunJob(const CliOptions& options, JobPlan& plan, const CliTexts& texts) {
    TerminalJobDisplay display;
    JobWindow = &display;
    Job = {.plan = &plan, .words = texts.completion, .measureOnly = options.dryRun, .settings = {}};
    const bool showProgress = !options.quiet && !options.dryRun && console::ErrorIsTerminal();
    if (options.dryRun) {
        dry_run::Begin(texts);
        Job.settings.measureListener = dry_run::ListFile;
    } else if (showProgress) {
        Job.settings.measureListener = TerminalJobDisplay::CountMeasuredFile;
    }
    RunJobShowingProgress(display, texts, showProgress);
    JobWindow = nullptr;
    int status = exit_status::AllDone;
    if (options.dryRun) {
        status = ReportDryRun(texts);
    } else {
        console::WriteOut(display.CompletionMessage() + "\n");
        if (AnythingLeftUndone()) status = exit_status::LeftUndone;
    }
    if (stop_signals::ExitStatus() != 0) status = stop_signals::ExitStatus();
    stop_signals::Done();
    return status;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments) {
    const CliTexts& texts = UserTexts();
    const ParsedOptions parsed = ParseOptions(arguments);
    const std::string seeHelp = std::string("\n") + texts.seeHelp;
    if (!parsed.unknownOption.empty()) {
        return Fail(texts.unknownOption + parsed.unknownOption + seeHelp);
    }
    if (!parsed.optionWithoutValue.empty()) {
        return Fail(texts.optionNeedsValue + parsed.optionWithoutValue + seeHelp);
    }
    const CliOptions& options = parsed.options;
    if (options.help) {
        console::WriteOut(texts.help);
        return exit_status::AllDone;
    }
    if (options.paths.empty()) return Fail(texts.noPaths + seeHelp);

    const std::string* passwordFile = options.hasPasswordFile ? &options.passwordFile : nullptr;
    PlannedTargets planned = PlanTargets(options.paths, passwordFile);
    if (planned.Refused()) return Refuse(planned.refusal, texts);

    stop_signals::Catch(false);
    const int keyStatus = TakeKey(planned.plan, options, texts);
    // A stop while the password was being taken is told as a stop, whatever cut the read.
    if (stop_signals::ExitStatus() != 0) return stop_signals::ExitStatus();
    if (keyStatus != 0) return keyStatus;
    stop_signals::Catch(true);
    return RunJob(options, planned.plan, texts);
}
