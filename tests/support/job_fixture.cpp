#include "job_fixture.h"

#include <cstring>
#include <stdexcept>

#include "engine/walk.h"

namespace fixture {

void JobFixture::SetUp() {
    ResetJobState();
    JobWindow = &display;
}

void JobFixture::TearDown() {
    ResetJobState();
    JobWindow = nullptr;
}

void JobFixture::Target(const std::string& path) {
    if (path.size() >= platform::PathCapacity) throw std::length_error("target too long");
    std::memcpy(TargetPath, path.c_str(), path.size() + 1);
}

std::uint32_t JobFixture::MeasureTarget() {
    MeasurePass = 1;
    TotalSize = 0;
    WalkTarget(0);
    return TotalSize;
}

void JobFixture::TransformTarget() {
    MeasurePass = 0;
    BlockCount = 0;
    WalkTarget(0);
}

}  // namespace fixture
