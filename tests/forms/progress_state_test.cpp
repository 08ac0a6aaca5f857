/*
 * Checks the state of a progress bar that workers change and a window's thread paints. The
 * callback given to the constructor is the request to paint, and TakeForPaint answers it: it
 * returns the values and lets the next change ask again. The tests therefore count requests as
 * well as compare positions, first on one thread, then with several workers stepping at once, and
 * last with a painter running against a worker.
 */
#include "forms/progress_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct ClampCase {
    int maximum;
    int position;
    int delta;
    int expected;
};

class ProgressStep : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ProgressStep, NeverGoesPastTheMaximum) {
    ProgressState progress([] {});
    progress.SetMaximum(GetParam().maximum);
    progress.SetPosition(GetParam().position);
    progress.Step(GetParam().delta);
    EXPECT_EQ(progress.TakeForPaint().position, GetParam().expected);
}

// A step that would pass the maximum ends on it, as 2 + 5 does with a maximum of 3, and so does a
// step from a position already past it, as in the last case.
INSTANTIATE_TEST_SUITE_P(Steps, ProgressStep,
                         ::testing::Values(ClampCase{3, 0, 1, 1}, ClampCase{3, 2, 1, 3},
                                           ClampCase{3, 3, 1, 3}, ClampCase{3, 2, 5, 3},
                                           ClampCase{32767, 0, 32767, 32767},
                                           ClampCase{3, 5, 1, 3}));

struct RaceCase {
    int maximum;
    int expected;
};

class ProgressRace : public ::testing::TestWithParam<RaceCase> {};

// Together 400000 steps. With that as the maximum each of them must count; with 32767 the bar
// fills early and the rest must leave it full.
constexpr int Steppers = 4;
constexpr int StepsEach = 100000;

// Workers stepping as fast as they can, each step of one.
TEST_P(ProgressRace, StepsAreNeitherLostNorDoubled) {
    std::atomic<int> requests{0};
    ProgressState progress([&] { ++requests; });
    progress.SetMaximum(GetParam().maximum);
    std::vector<std::thread> workers;
    for (int worker = 0; worker < Steppers; ++worker)
        workers.emplace_back([&] {
            for (int step = 0; step < StepsEach; ++step) progress.Step(1);
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(progress.TakeForPaint().position, GetParam().expected);
    // Nobody takes the values while the workers run, so the first request stays pending and no
    // later step adds another.
    EXPECT_EQ(requests.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Maxima, ProgressRace,
                         ::testing::Values(RaceCase{Steppers * StepsEach, Steppers* StepsEach},
                                           RaceCase{32767, 32767}));

TEST(ProgressState, AsksForOneRepaintAtATime) {
    int requests = 0;
    ProgressState progress([&] { ++requests; });
    EXPECT_FALSE(progress.RepaintPending());
    progress.SetMaximum(10);
    for (int step = 0; step < 5; ++step) progress.Step(1);
    progress.SetMinimum(0);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(progress.RepaintPending());
    // One paint takes all five steps at once, and only after it may a change ask again.
    EXPECT_EQ(progress.TakeForPaint(), (ProgressState::Values{0, 10, 5}));
    EXPECT_FALSE(progress.RepaintPending());
    progress.SetPosition(0);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(progress.Maximum(), 10);
}

// A window thread that paints whenever it is asked, as fast as it can, against a worker that
// steps to the end and then resets the bar, as a job's last steps do. Whatever the timing,
// the window never shows a position go back before the reset and always ends showing it.
TEST(ProgressState, PainterEndsOnTheLastChangeAndSeesStepsInOrder) {
    // What happens hangs on the timing, so one round could miss a bad one.
    for (int round = 0; round < 200; ++round) {
        std::mutex mutex;
        std::condition_variable asked;
        bool requested = false;
        bool workerDone = false;
        ProgressState progress([&] {
            std::lock_guard lock(mutex);
            requested = true;
            asked.notify_one();
        });
        progress.SetMaximum(1000);
        std::vector<ProgressState::Values> painted;
        std::thread painter([&] {
            std::unique_lock lock(mutex);
            for (;;) {
                asked.wait(lock, [&] { return requested || workerDone; });
                // Looked at before workerDone counts, so a request made just before the end is
                // still painted.
                if (!requested) return;
                // Cleared before the values are taken. Cleared afterwards, it could wipe out a
                // request made in between, and the last change would never be painted.
                requested = false;
                // The callback takes this mutex on the worker's thread, so painting under it would
                // hold the worker up.
                lock.unlock();
                painted.push_back(progress.TakeForPaint());
                lock.lock();
            }
        });
        // 500 steps more than the maximum, so the bar stays full for a while before the reset.
        for (int step = 0; step < 1500; ++step) progress.Step(1);
        progress.SetPosition(0);
        {
            std::lock_guard lock(mutex);
            workerDone = true;
            asked.notify_one();
        }
        painter.join();

        ASSERT_FALSE(painted.empty());
        EXPECT_EQ(painted.back(), (ProgressState::Values{0, 1000, 0}));
        // Becomes the first index at which the position goes back, or the size if it never does.
        // For positions 400, 1000, 0 it is 2, and from there on only 0 may follow.
        std::size_t reset = 1;
        while (reset < painted.size() && painted[reset].position >= painted[reset - 1].position)
            ++reset;
        for (std::size_t index = reset; index < painted.size(); ++index)
            ASSERT_EQ(painted[index].position, 0) << "round " << round;
    }
}

}  // namespace
