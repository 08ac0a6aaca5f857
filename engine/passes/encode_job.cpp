#include "engine/passes/encode_job.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/passes/file_workers.h"
#include "engine/passes/pass_actions.h"
#include "engine/passes/walk.h"
#include "engine/record/left_records.h"
#include "engine/record/work_record.h"

namespace {

constexpr const char* FinishedTitle = "Состояние";

JobPlan WindowPlan;

// From the whole length measured, so that a job of more than 4 GiB, whose TotalSize wraps,
// still fills the bar once, at its end. BlocksPerStep is set before the maximum, which is what
// lets a reader on another thread use it.
void ScaleProgress() {
    const std::uint64_t kilobytes = std::max<std::uint64_t>(TotalLength >> 10, 1);
    TotalSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(kilobytes, UINT32_MAX));
    JobWindow->SetProgressMinimum(0);
    if (kilobytes > ProgressLimit) {
        BlocksPerStep = static_cast<std::int32_t>(
            std::min<std::uint64_t>(kilobytes / ProgressLimit, INT32_MAX));
        JobWindow->SetProgressMaximum(static_cast<int>(ProgressLimit));
    } else {
        BlocksPerStep = 1;
        JobWindow->SetProgressMaximum(static_cast<int>(kilobytes));
    }
}

// A job without a plan walks TargetPath as it was filled; a job over several targets puts each
// into TargetPath in turn, since a walk ended by a stop may leave it changed, and walks each
// from what its plan holds.
void WalkEveryTarget(const JobPlan& plan, const JobSettings& settings) {
    const std::vector<std::string>& targets = plan.Targets();
    const std::vector<platform::HeldTarget>& held = plan.HeldTargets();
    if (targets.empty()) {
        WalkTarget(settings);
        return;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (StopRequested != 0) break;
        if (targets[i].size() >= sizeof(TargetPath)) continue;
        std::memcpy(TargetPath, targets[i].c_str(), targets[i].size() + 1);
        WalkTarget(settings, i < held.size() ? &held[i] : nullptr);
        WalkContinuesPass = true;
    }
    WalkContinuesPass = false;
}

void RunPasses(const JobPlan& plan, bool measureOnly, const JobSettings& settings) {
    TotalSize = 0;
    TotalLength = 0;
    PasswordFileIdentity = plan.PasswordFile();
    WalkEveryTarget(plan, settings);
    if (measureOnly) return;
    // Before the bar shows the transform begun: a stop then still finds no file begun. No
    // record, no transform.
    const bool recorded = StopRequested == 0 && BeginWorkRecord();
    ScaleProgress();
    BlockCount = 0;
    MeasurePass = 0;
    if (recorded && StopRequested == 0) WalkEveryTarget(plan, settings);
}

void RunJob(JobPlan& plan, const CompletionWords& words, bool measureOnly,
            const JobSettings& settings) {
    MeasurePass = 1;
    StopRequested = 0;
    ForgetLeftUndone();
    LoadRecordedFiles();
    NoteInMeasuringPass(measureOnly);
    JobWindow->EnableButton();
    JobSettings passes = settings;
    passes.openToMeasure = passes.openToMeasure || measureOnly;
    try {
        RunPasses(plan, measureOnly, passes);
    } catch (const std::exception&) {
        // Out of memory while noting what the pass met: end the job, but never leave the
        // window in its running state.
        WalkContinuesPass = false;
    }
    PasswordFileIdentity = {};
    EndWorkRecord();
    plan.ReleaseHolds();
    NoteInMeasuringPass(false);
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

void FillTargetPath(const JobPlan& plan) {
    const std::vector<std::string>& targets = plan.Targets();
    if (!targets.empty() && targets.front().size() < sizeof(TargetPath)) {
        std::memcpy(TargetPath, targets.front().c_str(), targets.front().size() + 1);
    }
}

void AdoptPlan(JobPlan plan) {
    WindowPlan = std::move(plan);
    FillTargetPath(WindowPlan);
    Key = WindowPlan.Key();
}

std::uint32_t EncodeThreadProc(void* parameter) {
    const JobSettings defaults;
    const auto* given = static_cast<const JobSettings*>(parameter);
    JobPlan plan = std::move(WindowPlan);
    RunJob(plan, RussianCompletionWords, false, given != nullptr ? *given : defaults);
    return 0;
}

void RunJobOver(const PlannedRun& job) {
    Key = job.plan->Key();
    RunJob(*job.plan, job.words != nullptr ? *job.words : RussianCompletionWords, job.measureOnly,
           job.settings);
}
