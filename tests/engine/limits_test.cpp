// Limits the process may be under when the user starts a job. Each case runs in a process
// started afresh, since Vespra prepares its process once for all jobs.

#include <pthread.h>
#include <sys/resource.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/passes/encode_job.h"
#include "faults.h"
#include "platform/path_limits.h"
#include "platform/thread.h"
#include "recording_display.h"

namespace {

using fixture::Bytes;

const std::string Finished = "ShowMessage(Кодировка закончена!, Состояние)";

struct Limit {
    const char* name;
    void (*impose)();
};

void PrintTo(const Limit& limit, std::ostream* out) {
    *out << limit.name;
}

// What glibc gives a thread follows `ulimit -s`; this is the least any setting can give.
void SmallestThreadStack() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, PTHREAD_STACK_MIN);
    pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

// Far fewer than the usual 1,024, with the hard limit left as it is.
void FewDescriptors() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &limit);
}

const Limit Limits[] = {
    {"SmallestThreadStack", SmallestThreadStack},
    {"FewDescriptors", FewDescriptors},
};

// The deepest tree TargetPath can walk, a folder level per two characters with a file at the
// bottom, encoded by a job on its worker thread as the window starts it. 0 when that file was
// encoded and the job told nothing left undone.
int EncodeTheDeepestTreeUnder(const Limit& limit) {
    limit.impose();
    fixture::TempFolder temp;
    const std::string pattern = fixture::FolderPattern(temp.Path());
    const std::size_t levels = (platform::PathCapacity - 1 - pattern.size()) / 2;
    std::vector<std::string> parts(levels, "d");
    parts.push_back("f");
    const Bytes plain = fixture::RandomBytes(3000, 1);
    fixture::WriteDeepFile(temp.Path(), parts, plain);

    fixture::RecordingDisplay display;
    display.recordSteps = false;
    JobWindow = &display;
    std::memcpy(TargetPath, pattern.c_str(), pattern.size() + 1);
    Key = "\x6B\x90";
    platform::ThreadHandle worker = platform::CreateThread(EncodeThreadProc);
    if (worker == nullptr) return 1;
    platform::ReleaseThread(worker);
    if (fixture::ReadDeepFile(temp.Path(), parts) != fixture::Encoded(plain, Key)) return 2;
    return display.operations[display.operations.size() - 3] == Finished ? 0 : 3;
}

class DeepestWalk : public ::testing::TestWithParam<Limit> {};

TEST_P(DeepestWalk, ReachesTheBottom) {
    rlimit descriptors{};
    getrlimit(RLIMIT_NOFILE, &descriptors);
    if (descriptors.rlim_max < platform::PathCapacity / 2 + 64) {
        GTEST_SKIP() << "the hard limit of open descriptors is below a folder per level";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(EncodeTheDeepestTreeUnder(GetParam())), ::testing::ExitedWithCode(0), "")
        << "1: no worker, 2: the deepest file not encoded, 3: something told left undone";
}

INSTANTIATE_TEST_SUITE_P(Limits, DeepestWalk, ::testing::ValuesIn(Limits),
                         [](const ::testing::TestParamInfo<Limit>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
