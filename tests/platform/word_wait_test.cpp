// Two threads hand a turn back and forth many times, each sleeping until the word moves on:
// a wake-up lost between a look at the word and the sleep leaves both asleep, and the test
// never ends (its time limit fails it).

#include <atomic>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "platform/word_wait.h"

namespace {

constexpr std::uint32_t Turns = 200000;

void TakeTurns(std::atomic<std::uint32_t>& turn, std::uint32_t mine, bool wakeAll) {
    for (std::uint32_t next = mine; next < Turns; next += 2) {
        for (std::uint32_t seen = turn.load(); seen != next; seen = turn.load()) {
            platform::WaitWhileEqual(turn, seen);
        }
        turn.store(next + 1);
        if (wakeAll) {
            platform::WakeAllWaiting(turn);
        } else {
            platform::WakeOneWaiting(turn);
        }
    }
}

class WordWaitTest : public ::testing::TestWithParam<bool> {};

TEST_P(WordWaitTest, NoWakeUpIsLostBetweenTwoThreadsTakingTurns) {
    std::atomic<std::uint32_t> turn{0};
    std::thread other(TakeTurns, std::ref(turn), 1, GetParam());
    TakeTurns(turn, 0, GetParam());
    other.join();
    EXPECT_EQ(turn.load(), Turns);
}

INSTANTIATE_TEST_SUITE_P(Wakes, WordWaitTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "All" : "One";
                         });

}  // namespace
