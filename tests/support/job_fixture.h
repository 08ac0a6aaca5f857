#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/left_undone.h"
#include "engine/passes/encode_job.h"
#include "engine/passes/job_settings.h"
#include "faults.h"
#include "files.h"
#include "recording_display.h"

namespace fixture {

// Short words for the completion text, each telling its kind, for tests that read it.
extern const CompletionWords TestWords;

// Every case starts from the job state of program start, reports to its own recording
// display and works in its own temporary folder.
class JobFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return Join(temp.Path(), name); }

    // Fills TargetPath as the start control does: a file's path, or a folder's pattern.
    static void Target(const std::string& path);
    static void TargetFolder(const std::string& folder) { Target(FolderPattern(folder)); }

    // The two passes of a job, without the job around them, on the case's settings. The first
    // returns TotalSize.
    std::uint32_t MeasureTarget() const;
    void TransformTarget() const;
    // Large files in the cache changed through their mapping, on enough threads for it, or
    // through each thread's window.
    void UseMapping(bool mapped);
    // The window's job, on the case's settings.
    std::uint32_t RunWindowJob() { return EncodeThreadProc(&settings); }
    // A job over the paths through the plan every front end makes, told in TestWords: its
    // completion text or, for a job that measures only, what it would leave undone.
    std::string RunPlannedJob(const std::vector<std::string>& paths, const std::string& password,
                              bool measureOnly = false);

    // Made first: the records of the case's jobs stay in a folder of its own.
    StateFolder state;
    TempFolder temp;
    RecordingDisplay display;
    // The test run says how many threads handle the files of a folder (VESPRA_FILE_WORKERS),
    // so that every case runs both with the walk's thread alone and with several, whatever the
    // machine's cores; then the threads take every file from the first.
    JobSettings settings;
};

}  // namespace fixture
