#include "engine/encode_job.h"

#include <cstring>
#include <exception>
#include <string>

#include "engine/file_workers.h"
#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/walk.h"
#include "platform/enumeration.h"
#include "platform/path_attributes.h"

namespace {

constexpr const char* FinishedTitle = "Состояние";

void ScaleProgress() {
    TotalSize >>= 10;
    JobWindow->SetProgressMinimum(0);
    if (TotalSize == 0) TotalSize = 1;
    if (TotalSize > ProgressLimit) {
        BlocksPerStep = static_cast<std::int32_t>(TotalSize / ProgressLimit);
        JobWindow->SetProgressMaximum(static_cast<int>(ProgressLimit));
    } else {
        JobWindow->SetProgressMaximum(static_cast<int>(TotalSize));
        BlocksPerStep = 1;
    }
}

// The window's job walks TargetPath as the start control filled it; a job over several targets
// puts each into TargetPath in turn, since a walk ended by a stop may leave it changed.
void WalkEveryTarget(std::span<const std::string> targets, const JobSettings& settings) {
    if (targets.empty()) {
        WalkTarget(settings);
        return;
    }
    for (const std::string& target : targets) {
        if (StopRequested != 0) break;
        if (target.size() >= sizeof(TargetPath)) continue;
        std::memcpy(TargetPath, target.c_str(), target.size() + 1);
        WalkTarget(settings);
        WalkContinuesPass = true;
    }
    WalkContinuesPass = false;
}

void RunPasses(std::span<const std::string> targets, bool measureOnly,
               const JobSettings& settings) {
    TotalSize = 0;
    WalkEveryTarget(targets, settings);
    if (measureOnly) return;
    ScaleProgress();
    BlockCount = 0;
    MeasurePass = 0;
    if (StopRequested == 0) WalkEveryTarget(targets, settings);
}

void RunJob(std::span<const std::string> targets, const CompletionWords& words, bool measureOnly,
            const JobSettings& settings) {
    MeasurePass = 1;
    StopRequested = 0;
    ForgetLeftUndone();
    JobWindow->EnableButton();
    JobSettings passes = settings;
    passes.openToMeasure = passes.openToMeasure || measureOnly;
    try {
        RunPasses(targets, measureOnly, passes);
    } catch (const std::exception&) {
        // Out of memory while recording linked files: end the job, but never leave the
        // window in its running state.
        WalkContinuesPass = false;
    }
    if (measureOnly) {
        MeasurePass = 0;
        return;
    }
    JobWindow->EnableButton();
    JobWindow->StepProgress(JobWindow->ProgressMaximum());
    const std::string text = CompletionText(words);
    JobWindow->ShowMessage(text.c_str(), FinishedTitle);
    JobWindow->SetProgressPosition(0);
    JobWindow->SetButtonCaption(CaptionStart);
}

}  // namespace

std::uint32_t EncodeThreadProc(void* parameter) {
    JobSettings defaults;
    defaults.fileWorkers = FileWorkerCount;
    const auto* given = static_cast<const JobSettings*>(parameter);
    RunJob({}, RussianCompletionWords, false, given != nullptr ? *given : defaults);
    return 0;
}

void RunJobOver(const SeveralTargets& job) {
    RunJob(job.targets, job.words != nullptr ? *job.words : RussianCompletionWords, job.measureOnly,
           job.settings);
}

std::string JobTargetOf(std::string path) {
    if (path.size() > 1 && path.back() == platform::PathSeparator) path.pop_back();
    const platform::PathAttributes target = platform::AttributesOf(path.c_str());
    if (!target.exists) return {};
    if (target.isDirectory) {
        path += platform::PathSeparator;
        path += platform::AllEntries;
    }
    if (path.size() >= sizeof(TargetPath)) return {};
    return path;
}
