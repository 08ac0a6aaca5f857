#include "cli/program.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/cli_texts.h"
#include "cli/console.h"
#include "cli/dry_run.h"
#include "cli/job_runner.h"
#include "cli/options.h"
#include "cli/overlap.h"
#include "cli/password.h"
#include "cli/password_file.h"
#include "cli/stop_signals.h"
#include "cli/terminal_display.h"
#include "engine/encode_job.h"
#include "engine/file_workers.h"
#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/shown_name.h"
#include "engine/transform.h"
#include "engine/walk.h"

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);

int Fail(const std::string& message) {
    console::WriteError("vespra-cli: " + message + "\n");
    return exit_status::UsageError;
}

struct KeyOutcome {
    std::optional<std::string> key;
    int status = 0;
};

KeyOutcome Refuse(const std::string& message) {
    return {std::nullopt, Fail(message)};
}

KeyOutcome Checked(const std::string& password, const CliTexts& texts) {
    const PasswordCheck check = CheckPassword(password);
    switch (check.problem) {
        case PasswordCheck::Problem::None:
            return {check.key, 0};
        case PasswordCheck::Problem::WrongLength:
            return Refuse(texts.wrongLength);
        case PasswordCheck::Problem::CharacterRefused:
            return Refuse(texts.characterRefused + check.refused);
    }
    return Refuse(texts.wrongLength);
}

// A stop while the prompt waits ends it, whatever the read made of the keys pressed.
bool Interrupted(const console::HiddenLine& line) {
    return line.status == console::LineStatus::Interrupted || stop_signals::ExitStatus() != 0;
}

KeyOutcome AskForKey(const CliTexts& texts) {
    const console::HiddenLine first =
        console::ReadHiddenLine(texts.passwordPrompt, texts.typingDropped);
    if (first.status == console::LineStatus::NoTerminal) return Refuse(texts.noTerminal);
    if (Interrupted(first)) return {std::nullopt, stop_signals::ExitStatus()};
    KeyOutcome outcome = Checked(first.text, texts);
    if (!outcome.key) return outcome;
    const console::HiddenLine second =
        console::ReadHiddenLine(texts.confirmationPrompt, texts.typingDropped);
    if (Interrupted(second)) return {std::nullopt, stop_signals::ExitStatus()};
    if (second.status != console::LineStatus::Read || second.text != first.text) {
        return Refuse(texts.mismatch);
    }
    return outcome;
}

std::string PasswordFileRefusal(const PasswordFileLine& line, const std::string& path,
                                const CliTexts& texts) {
    const std::string name = ShownName(path);
    switch (line.problem) {
        case PasswordFileLine::Problem::TooLong:
            return texts.passwordFileLineTooLong + name;
        case PasswordFileLine::Problem::NotUtf16:
            return texts.passwordFileNotUtf16 + name;
        default:
            return texts.passwordFileUnreadable + name + ": " + line.reason;
    }
}

KeyOutcome TakeKey(const CliOptions& options, const CliTexts& texts) {
    if (!options.hasPasswordFile) return AskForKey(texts);
    const PasswordFileLine line = ReadPasswordFile(options.passwordFile);
    if (line.problem != PasswordFileLine::Problem::None) {
        return Refuse(PasswordFileRefusal(line, options.passwordFile, texts));
    }
    return Checked(line.text, texts);
}

// In one column less than the terminal has, so that no terminal wraps it.
void Redraw(ProgressLinePrinter& printer, const TerminalJobDisplay& display,
            const CliTexts& texts) {
    const std::size_t columns = console::ErrorTerminalColumns();
    printer.Draw(ProgressLine(display.Figures(), texts, columns - 1), columns);
}

void RunJobShowingProgress(const SeveralTargets& job, TerminalJobDisplay& display,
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

// Every path is looked at before anything is changed; each one missing is named.
std::optional<std::vector<std::string>> TargetsOf(const std::vector<std::string>& paths,
                                                  const CliTexts& texts) {
    std::vector<std::string> targets;
    bool anyMissing = false;
    for (const std::string& path : paths) {
        targets.push_back(JobTargetOf(path));
        if (targets.back().empty()) {
            Fail(texts.noSuchPath + path);
            anyMissing = true;
        }
    }
    if (anyMissing) return std::nullopt;
    return targets;
}

int RefuseOverlapping(const std::vector<std::string>& paths, const CliTexts& texts) {
    std::vector<std::string> canonical;
    for (const std::string& path : paths) {
        canonical.push_back(console::CanonicalPath(path));
        // A path that exists but cannot be resolved cannot be told apart from the others.
        if (canonical.back().empty()) return Fail(texts.noSuchPath + path);
    }
    const std::optional<std::size_t> overlapping = FirstOverlapping(canonical);
    if (!overlapping) return 0;
    return Fail(texts.overlappingPath + paths[*overlapping]);
}

int ReportDryRun(const CliTexts& texts) {
    console::WriteOut(texts.dryRunTotals + std::to_string(dry_run::FilesToChange()) + "\n" +
                      texts.dryRunLeftOut + std::to_string(dry_run::FilesToLeaveAlone()) + "\n");
    return dry_run::FilesToLeaveAlone() > 0 ? exit_status::LeftUndone : exit_status::AllDone;
}

int RunJob(const CliOptions& options, std::span<const std::string> targets, const CliTexts& texts) {
    TerminalJobDisplay display;
    TerminalJobDisplay::ForgetCounts();
    JobWindow = &display;
    const SeveralTargets job{
        .targets = targets, .words = texts.completion, .measureOnly = options.dryRun};
    const bool showProgress = !options.quiet && !options.dryRun && console::ErrorIsTerminal();
    if (options.dryRun) {
        dry_run::Begin(texts);
        MeasuredFileListener = dry_run::ListFile;
    } else {
        MeasuredFileListener = TerminalJobDisplay::CountMeasuredFile;
        TransformedFileListener = TerminalJobDisplay::CountTransformedFile;
    }
    RunJobShowingProgress(job, display, texts, showProgress);
    MeasuredFileListener = nullptr;
    TransformedFileListener = nullptr;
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
    const CliOptions& options = parsed.options;
    if (options.help) {
        console::WriteOut(texts.help);
        return exit_status::AllDone;
    }
    if (options.version) {
        console::WriteOut("vespra-cli " VESPRA_VERSION "\n");
        return exit_status::AllDone;
    }
    if (options.threads) FileWorkerCount = *options.threads;
    WalkStaysOnFileSystem = options.oneFileSystem;
    if (options.paths.empty()) return Fail(texts.noPaths + seeHelp);

    const std::optional<std::vector<std::string>> targets = TargetsOf(options.paths, texts);
    if (!targets) return exit_status::UsageError;
    if (const int status = RefuseOverlapping(options.paths, texts); status != 0) return status;

    stop_signals::Catch(false);
    // A dry run changes nothing and asks for no password; a password file given is checked.
    if (!options.dryRun || options.hasPasswordFile) {
        const KeyOutcome key = TakeKey(options, texts);
        // A stop while the password was being taken is told as a stop, whatever cut the read.
        if (stop_signals::ExitStatus() != 0) return stop_signals::ExitStatus();
        if (!key.key) return key.status;
        Key = *key.key;
    }
    stop_signals::Catch(true);
    return RunJob(options, *targets, texts);
}

// Output that could not be written is an error, as in the tools this one sits beside: a job
// that left something undone keeps its status.
int StatusWithOutput(int status, const CliTexts& texts) {
    const std::string reason = console::FinishOutput();
    if (reason.empty()) return status;
    console::WriteError(std::string("vespra-cli: ") + texts.outputFailed + reason + "\n");
    return status == exit_status::AllDone ? exit_status::UsageError : status;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments) {
    console::UseUserLocale();
    return StatusWithOutput(RunProgram(arguments), UserTexts());
}
