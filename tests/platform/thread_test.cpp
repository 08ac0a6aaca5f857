/*
 * Holds a thread inside its function with an atomic flag, so that it is surely running at the
 * first check, then lets it return; a null handle is tried separately.
 */
#include <atomic>
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/thread.h"

namespace {

std::atomic<bool> mayReturn{false};
std::atomic<int> runs{0};

std::uint32_t WaitUntilAllowed(void*) {
    ++runs;
    while (!mayReturn) {
    }
    return 0;
}

TEST(ThreadTest, RunsItsFunctionOnceAndUntilTheFunctionReturns) {
    platform::ThreadHandle thread = platform::CreateThread(WaitUntilAllowed);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(platform::ThreadIsRunning(thread));  // it cannot return before we allow it

    mayReturn = true;
    // The count is read only after this loop, once the thread has ended.
    while (platform::ThreadIsRunning(thread)) {
    }
    EXPECT_EQ(runs, 1);
    platform::ReleaseThread(thread);
}

TEST(ThreadTest, ANullHandleIsNotRunningAndReleasesQuietly) {
    EXPECT_FALSE(platform::ThreadIsRunning(nullptr));
    platform::ReleaseThread(nullptr);
}

}  // namespace
