#include "engine/encode_job.h"

#include <exception>
#include <string>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/walk.h"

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

void RunPasses() {
    TotalSize = 0;
    WalkTarget(0);
    ScaleProgress();
    BlockCount = 0;
    MeasurePass = 0;
    if (StopRequested == 0) WalkTarget(0);
}

}  // namespace

std::uint32_t EncodeThreadProc(void*) {
    MeasurePass = 1;
    StopRequested = 0;
    ForgetLeftUndone();
    JobWindow->EnableButton();
    try {
        RunPasses();
    } catch (const std::exception&) {
        // Out of memory while recording linked files: end the job, but never leave the
        // window in its running state.
    }
    JobWindow->EnableButton();
    JobWindow->StepProgress(JobWindow->ProgressMaximum());
    const std::string text = CompletionText();
    JobWindow->ShowMessage(text.c_str(), FinishedTitle);
    JobWindow->SetProgressPosition(0);
    JobWindow->SetButtonCaption(CaptionStart);
    return 0;
}
