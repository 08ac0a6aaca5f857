#include "cli/recover_command.h"

#include <cstdio>
#include <string>

#include "cli/console.h"
#include "cli/program.h"
#include "cli/progress_line.h"
#include "engine/recovery/recovery.h"
#include "engine/shown_name.h"

namespace {

std::string WhyLeft(const RecordedFile& file, const CliTexts& texts) {
    // A running job's hold outranks the recorded reason. The numbers here and below tie this
    // function to the order of the texts in leftWhy.
    if (file.heldByRunningJob) return texts.leftWhy[3];
    switch (file.why) {
        case work_record::KeptWhy::GiveBackFailed:
            return texts.leftWhy[1];
        case work_record::KeptWhy::OtherProgramLetIn:
            return texts.leftWhy[2] +
                   (file.letInProgram.empty() ? "" : " (" + ShownName(file.letInProgram) + ")");
        default:
            return texts.leftWhy[0];
    }
}

std::string LeftLine(const LeftFile& left, const CliTexts& texts) {
    char done[128];
    // doneOf is a printf format and must take exactly two strings, the encoded size and then the
    // file's length: 1536 of 4096 bytes gives 1.5 KiB and 4.0 KiB.
    std::snprintf(done, sizeof done, texts.doneOf, SizeText(left.encodedBytes).c_str(),
                  SizeText(left.file.length).c_str());
    return ShownName(left.file.path) + ": " + done + "; " + WhyLeft(left.file, texts) + "\n";
}

int ListLeft(const std::vector<LeftFile>& left, const CliTexts& texts) {
    if (left.empty()) {
        console::WriteOut(std::string(texts.noLeftFiles) + "\n");
        return exit_status::AllDone;
    }
    std::string listing = texts.leftFiles + std::to_string(left.size()) + "\n";
    for (const LeftFile& file : left) listing += LeftLine(file, texts);
    console::WriteOut(listing + texts.recoverHint + "\n");
    // A listing that names files returns 1 although nothing failed, so a script can tell it from
    // an empty one.
    return exit_status::LeftUndone;
}

int TellOutcome(const RecoveryOutcome& outcome, const CliOptions& options, const CliTexts& texts) {
    if (outcome.kept.empty() && options.quiet) return exit_status::AllDone;
    std::string told;
    if (!outcome.whole.empty()) {
        told += texts.recoveredWhole + std::to_string(outcome.whole.size()) + "\n";
        for (const std::string& path : outcome.whole) told += ShownName(path) + "\n";
    }
    if (!outcome.kept.empty()) {
        told += texts.recoveryKept + std::to_string(outcome.kept.size()) + "\n";
        for (const RecoveryOutcome::Kept& kept : outcome.kept) {
            told +=
                ShownName(kept.path) + ": " + texts.keptWhy[static_cast<int>(kept.reason)] + "\n";
        }
    }
    if (told.empty()) told = std::string(texts.noLeftFiles) + "\n";
    console::WriteOut(told);
    return outcome.kept.empty() ? exit_status::AllDone : exit_status::LeftUndone;
}

#ifdef _WIN32
constexpr const char* StateVariable = "LOCALAPPDATA";
constexpr const char* StateVariables = "LOCALAPPDATA";
#else
constexpr const char* StateVariable = "XDG_STATE_HOME";
constexpr const char* StateVariables = "XDG_STATE_HOME, HOME";
#endif

std::string Formatted(const char* format, const std::string& first, const std::string& second) {
    char text[1024];
    std::snprintf(text, sizeof text, format, first.c_str(), second.c_str());
    return text;
}

}  // namespace

std::string RecordRefusalText(const RecordRefusal& refusal, const CliTexts& texts) {
    using Why = platform::RecordFailure::Why;
    if (!refusal.pathTooLong.empty())
        return texts.recordPathTooLong + ShownName(refusal.pathTooLong);
    const platform::RecordFailure& failure = refusal.failure;
    const std::string folder = ShownName(failure.folder);
    std::string told;
    switch (failure.why) {
        case Why::None:
            return {};
        case Why::NoStateFolder:
            told = Formatted(texts.recordNoFolder, StateVariables, {});
            break;
        case Why::NotPrivate:
            told = Formatted(texts.recordFolderNotPrivate, folder, {});
            break;
        case Why::NoRoom:
            told = Formatted(texts.recordNoRoom, SizeText(refusal.bytes), folder);
            break;
        case Why::SystemError:
            told = Formatted(texts.recordFailed, folder,
                             platform::SystemErrorText(failure.systemError));
            break;
    }
    return told + "\n" + Formatted(texts.recordHint, StateVariable, {});
}

int RunRecoverCommand(const CliOptions& options, const CliTexts& texts,
                      const std::function<int(JobPlan&)>& takeKey) {
    const std::vector<LeftFile> left = ListLeftFiles();
    if (options.recover == RecoverMode::List) return ListLeft(left, texts);
    // The password is asked only when some file waits for it.
    bool anyToRecover = false;
    // A file held by a running job does not count, since it cannot be recovered now.
    for (const LeftFile& file : left) anyToRecover = anyToRecover || !file.file.heldByRunningJob;
    if (anyToRecover) {
        JobPlan plan;
        // A refused key or a stop at the prompt ends the command here, before RecoverLeftFiles is
        // called.
        if (const int status = takeKey(plan); status != 0) return status;
        const RecoveryWay way =
            options.recover == RecoverMode::Finish ? RecoveryWay::Finish : RecoveryWay::GiveBack;
        const RecoveryOutcome outcome = RecoverLeftFiles(way, plan.Key());
        // A wrong key is told as an error with status 2, and the outcome's lists are not reported.
        if (outcome.wrongKey) {
            console::WriteError(std::string("vespra-cli: ") + texts.recoveryWrongKey + "\n");
            return exit_status::UsageError;
        }
        return TellOutcome(outcome, options, texts);
    }
    // Reached when nothing was left or running jobs hold all of it, so no key was asked for.
    RemoveEmptyRecords();
    RecoveryOutcome running;
    for (const LeftFile& file : left) {
        // One reason fits every entry, because a single file not held would have taken the branch
        // above. With no entries, TellOutcome reports that there are none and returns 0.
        running.kept.push_back(
            {.path = file.file.path, .reason = RecoveryOutcome::KeptReason::InWorkByRunningJob});
    }
    return TellOutcome(running, options, texts);
}
