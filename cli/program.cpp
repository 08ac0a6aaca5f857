#include "cli/program.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/cli_texts.h"
#include "cli/console.h"
#include "cli/dry_run.h"
#include "cli/job_runner.h"
#include "cli/options.h"
#include "cli/password_file.h"
#include "cli/recover_command.h"
#include "cli/stop_signals.h"
#include "cli/terminal_display.h"
#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/left_undone.h"
#include "engine/passes/encode_job.h"
#include "engine/shown_name.h"

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// Set once a job or a recovery may change files, so that a failed output is not told as a
// status that says nothing was changed.
bool FilesMayChange = false;

int Fail(const std::string& message) {
    console::WriteError("vespra-cli: " + message + "\n");
    return exit_status::UsageError;
}

int Refuse(const PlanRefusal& refusal, const CliTexts& texts) {
    using Why = PlanRefusal::Why;
    const std::string what = ShownName(refusal.what);
    switch (refusal.why) {
        case Why::None:
            return 0;
        case Why::NoSuchPath:
            return Fail(texts.noSuchPath + what);
        case Why::NameTooLong:
            return Fail(texts.nameTooLong + what);
        case Why::FileSystemRoot:
            return Fail(texts.fileSystemRoot + what);
        case Why::PseudoFileSystem:
            return Fail(texts.pseudoFileSystem + what);
        case Why::SamePlaceTwice:
            return Fail(texts.overlappingPath + what);
        case Why::PasswordFileInside:
            return Fail(texts.passwordFileInside + what);
        case Why::HeldByAnotherJob:
            return Fail(texts.heldByAnotherJob + what);
        case Why::KeyLength:
            return Fail(texts.wrongLength);
        case Why::KeyCharacter:
            return Fail(texts.characterRefused + what);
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
    const console::HiddenLine first =
        console::ReadHiddenLine(texts.passwordPrompt, texts.typingDropped);
    if (first.status == console::LineStatus::NoTerminal) return Fail(texts.noTerminal);
    if (Interrupted(first)) return stop_signals::ExitStatus();
    if (first.status == console::LineStatus::Cancelled) return Fail(texts.passwordCancelled);
    if (const int refused = Refuse(AddKey(plan, first.text), texts); refused != 0) return refused;
    const console::HiddenLine second =
        console::ReadHiddenLine(texts.confirmationPrompt, texts.typingDropped);
    if (Interrupted(second)) return stop_signals::ExitStatus();
    if (second.status == console::LineStatus::Cancelled) return Fail(texts.passwordCancelled);
    if (second.status != console::LineStatus::Read || second.text != first.text) {
        return Fail(texts.mismatch);
    }
    return 0;
}

std::string PasswordFileRefusal(const PasswordFileLine& line, const std::string& path,
                                const CliTexts& texts) {
    const std::string name = ShownName(path);
    switch (line.problem) {
        case PasswordFileLine::Problem::TooLong:
            return texts.passwordFileLineTooLong + name;
        case PasswordFileLine::Problem::NotUtf16:
            return texts.passwordFileNotUtf16 + name;
        case PasswordFileLine::Problem::OddUtf16:
            return texts.passwordFileOddUtf16 + name;
        case PasswordFileLine::Problem::Utf16WithoutMark:
            return texts.passwordFileWithoutMark + name;
        case PasswordFileLine::Problem::NoStandardInput:
            return texts.noStandardInput;
        default:
            return texts.passwordFileUnreadable + name + ": " + line.reason;
    }
}

int TakeKey(JobPlan& plan, const CliOptions& options, const CliTexts& texts) {
    if (!options.hasPasswordFile) return AskForKey(plan, texts);
    const PasswordFileLine line = ReadPasswordFile(options.passwordFile);
    if (line.problem != PasswordFileLine::Problem::None) {
        return Fail(PasswordFileRefusal(line, options.passwordFile, texts));
    }
    return Refuse(AddKey(plan, line.text), texts);
}

// In one column less than the terminal has, so that no terminal wraps it.
void Redraw(ProgressLinePrinter& printer, const TerminalJobDisplay& display,
            const CliTexts& texts) {
    printer.Draw(ProgressLine(display.Figures(), texts, console::ErrorTerminalColumns() - 1));
}

void RunJobShowingProgress(const PlannedRun& job, TerminalJobDisplay& display,
                           const CliTexts& texts, bool showProgress) {
    ProgressLinePrinter printer;
    bool stopTold = false;
    RunJobWatched(job, RedrawInterval, [&] {
        if (!stopTold && stop_signals::ExitStatus() != 0) {
            // The frame the stop came in stays, with the ^C the terminal showed after it.
            printer.Keep();
            console::WriteError(std::string(texts.stopping) + "\n");
            stopTold = true;
        }
        if (showProgress) Redraw(printer, display, texts);
    });
    // After a stop the last frame stays, showing where the job stopped.
    if (showProgress && stop_signals::ExitStatus() != 0 && !job.measureOnly) {
        Redraw(printer, display, texts);
        printer.Keep();
    }
    printer.Clear();
}

std::string StoppedLine(const CliTexts& texts) {
    const TerminalJobDisplay::FileCounts files = TerminalJobDisplay::Files();
    char line[256];
    std::snprintf(line, sizeof line, texts.stoppedAfter,
                  static_cast<unsigned long long>(files.done),
                  static_cast<unsigned long long>(files.toChange),
                  static_cast<unsigned long long>(files.notBegun));
    return line;
}

// The completion text, its finished line told as a stop when the job was stopped.
std::string Summary(const TerminalJobDisplay& display, const CliTexts& texts) {
    std::string message = display.CompletionMessage();
    if (stop_signals::ExitStatus() == 0) return message;
    const std::string finished = texts.completion->finished;
    if (message.starts_with(finished)) message.erase(0, finished.size());
    return StoppedLine(texts) + message;
}

// What the transform pass would tell beyond the files listed: targets that are no files,
// folders held by another job or that cannot be listed.
int ReportDryRun(const CliTexts& texts) {
    std::string report = LeftUndoneText(*texts.completion);
    if (!report.empty()) report += "\n\n";
    // Targets that are no files and folders another job holds are left alone too.
    const std::uint64_t leftAlone = dry_run::FilesToLeaveAlone() + Undone.skipped.count +
                                    Undone.noRoom.count + Undone.leftByEarlierJob.count;
    report += texts.dryRunTotals + std::to_string(dry_run::FilesToChange()) + "\n" +
              texts.dryRunLeftOut + std::to_string(leftAlone) + "\n";
    console::WriteOut(report);
    return leftAlone > 0 || AnythingLeftUndone() ? exit_status::LeftUndone : exit_status::AllDone;
}

int RunJob(const CliOptions& options, JobPlan& plan, const CliTexts& texts) {
    TerminalJobDisplay display;
    TerminalJobDisplay::ForgetCounts();
    JobWindow = &display;
    PlannedRun job{
        .plan = &plan, .words = texts.completion, .measureOnly = options.dryRun, .settings = {}};
    if (options.threads) job.settings.fileWorkers = *options.threads;
    job.settings.stayOnFileSystem = options.oneFileSystem;
    const bool showProgress = !options.quiet && !options.dryRun && console::ErrorIsTerminal();
    if (options.dryRun) {
        dry_run::Begin(texts);
        job.settings.measureListener = dry_run::ListFile;
    } else {
        job.settings.measureListener = TerminalJobDisplay::CountMeasuredFile;
        job.settings.transformListener = TerminalJobDisplay::CountTransformedFile;
    }
    FilesMayChange = !options.dryRun;
    RunJobShowingProgress(job, display, texts, showProgress);
    JobWindow = nullptr;
    int status = exit_status::AllDone;
    if (options.dryRun) {
        status = ReportDryRun(texts);
    } else {
        if (AnythingLeftUndone()) status = exit_status::LeftUndone;
        // Quiet, a job that did everything it was asked says nothing.
        const bool success = status == exit_status::AllDone && stop_signals::ExitStatus() == 0;
        if (!options.quiet || !success) console::WriteOut(Summary(display, texts) + "\n");
    }
    if (stop_signals::ExitStatus() != 0) status = stop_signals::ExitStatus();
    stop_signals::Done();
    return status;
}

int RunProgram(const std::vector<std::string>& arguments) {
    const CliTexts& texts = UserTexts();
    const ParsedOptions parsed = ParseOptions(arguments);
    const std::string seeHelp = std::string("\n") + texts.seeHelp;
    if (!parsed.unknownOption.empty()) {
        return Fail(texts.unknownOption + ShownName(parsed.unknownOption) + seeHelp);
    }
    if (!parsed.optionWithoutValue.empty()) {
        return Fail(texts.optionNeedsValue + ShownName(parsed.optionWithoutValue) + seeHelp);
    }
    if (parsed.badThreads) {
        return Fail(texts.threadsOutOfRange + ShownName(*parsed.badThreads) + seeHelp);
    }
    if (parsed.badRecoverWay) {
        return Fail(texts.recoverWayRefused + ShownName(*parsed.badRecoverWay) + seeHelp);
    }
    const CliOptions& options = parsed.options;
    if (options.help) {
        console::WriteOut(texts.help);
        return exit_status::AllDone;
    }
    if (options.version) {
        console::WriteOut("vespra-cli " VESPRA_VERSION "\n");
        return exit_status::AllDone;
    }
    if (options.recover != RecoverMode::None) {
        if (!options.paths.empty()) return Fail(texts.recoverTakesNoPaths + seeHelp);
        stop_signals::Catch(false);
        return RunRecoverCommand(options, texts, [&](JobPlan& plan) {
            const int keyStatus = TakeKey(plan, options, texts);
            const int status =
                stop_signals::ExitStatus() != 0 ? stop_signals::ExitStatus() : keyStatus;
            FilesMayChange = status == 0;
            return status;
        });
    }
    if (options.paths.empty()) return Fail(texts.noPaths + seeHelp);

    const std::string* passwordFile = options.hasPasswordFile ? &options.passwordFile : nullptr;
    PlannedTargets planned = PlanTargets(options.paths, passwordFile);
    if (planned.Refused()) return Refuse(planned.refusal, texts);

    stop_signals::Catch(false);
    // A dry run changes nothing and asks for no password; a password file given is checked.
    if (!options.dryRun || options.hasPasswordFile) {
        const int keyStatus = TakeKey(planned.plan, options, texts);
        // A stop while the password was being taken is told as a stop, whatever cut the read.
        if (stop_signals::ExitStatus() != 0) return stop_signals::ExitStatus();
        if (keyStatus != 0) return keyStatus;
    }
    // No record, no job: refused before any file is touched.
    if (!options.dryRun) {
        const RecordRefusal refusal = PrepareWorkRecord(
            planned.plan, options.threads ? *options.threads : DefaultFileWorkerCount());
        if (refusal.Refused()) return Fail(RecordRefusalText(refusal, texts));
    }
    stop_signals::Catch(true);
    return RunJob(options, planned.plan, texts);
}

// Output that could not be written is an error, as in the tools this one sits beside. After a
// job that may have changed files its status says so, whatever the job left undone, since its
// summary is lost: a script that takes it for "nothing changed" and runs the job again would
// give back every file done. A status that tells nothing was changed, or a stop, stays.
int StatusWithOutput(int status, const CliTexts& texts) {
    const std::string reason = console::FinishOutput();
    if (reason.empty()) return status;
    console::WriteError(std::string("vespra-cli: ") + texts.outputFailed + reason + "\n");
    if (status == exit_status::UsageError || stop_signals::ExitStatus() != 0) return status;
    if (FilesMayChange) return exit_status::OutputLost;
    return status == exit_status::AllDone ? exit_status::UsageError : status;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments) {
    console::TakeStandardStreams();
    console::UseUserLocale();
    return StatusWithOutput(RunProgram(arguments), UserTexts());
}
