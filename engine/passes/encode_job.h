#pragma once

// The job's run, above the passes (engine/passes/): it measures every target, scales the bar,
// transforms every file through the walk, and completes through the job's window.

#include <cstdint>
#include <span>
#include <string>

#include "engine/job_plan.h"
#include "engine/passes/job_settings.h"

struct CompletionWords;

// The worker thread's body: measures the target, scales the progress bar, transforms every
// file unless a stop was requested, and completes through JobWindow. Returns 0. The parameter,
// when not null, points to the JobSettings of the job; null: the defaults.
std::uint32_t EncodeThreadProc(void* parameter);

// TargetPath as the plan's first target.
void FillTargetPath(const JobPlan& plan);

// Makes the plan the next EncodeThreadProc's job: TargetPath holds its first target and Key
// its key, and the folders it holds stay held until that job has done its passes.
void AdoptPlan(JobPlan plan);

// The same job over every target of a plan, one after the other in each pass: all are
// measured, the bar is scaled once for all of them, all are transformed, and the job completes
// once, telling what was left undone in the words given. The plan's folders are released once
// the passes are done.
struct PlannedRun {
    JobPlan* plan = nullptr;
    const CompletionWords* words = nullptr;
    // The measuring pass alone, which changes nothing and tells what it left alone as the
    // transform pass would; then the job ends without completing.
    bool measureOnly = false;
    JobSettings settings;
};
void RunJobOver(const PlannedRun& job);
