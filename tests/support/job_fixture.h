#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/left_undone.h"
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

    // The two passes of a job, without the job around them. The first returns TotalSize.
    static std::uint32_t MeasureTarget();
    static void TransformTarget();

    TempFolder temp;
    RecordingDisplay display;
};

}  // namespace fixture
