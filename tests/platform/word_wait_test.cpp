// Two threads hand a turn back and forth many times, each sleeping until the word moves on:
// a wake-up lost between a look at the word and the sleep leaves both asleep, and the test
// never ends (its time limit fails it). The turns are taken in rounds of two new threads: on a
// machine so busy that each hand-over waits for the scheduler, fewer rounds are run, each whole.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "platform/word_wait.h"

namespace {

constexpr std::uint32_t TurnsPerRound = 2000;
constexpr int MostRounds = 100;
constexpr int LeastRounds = 10;
// Some fifty times what the most rounds take on an idle machine.
constexpr auto RoundsFor = std::chrono::seconds(20);

void TakeTurns(std::atomic<std::uint32_t>& turn, std::uint32_t mine, bool wakeAll) {
    for (std::uint32_t next = mine; next < TurnsPerRound; next += 2) {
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
    const auto until = std::chrono::steady_clock::now() + RoundsFor;
    for (int round = 0;
         round < MostRounds && (round < LeastRounds || std::chrono::steady_clock::now() < until);
         ++round) {
        std::atomic<std::uint32_t> turn{0};
        std::thread other(TakeTurns, std::ref(turn), 1, GetParam());
        TakeTurns(turn, 0, GetParam());
        other.join();
        ASSERT_EQ(turn.load(), TurnsPerRound) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Wakes, WordWaitTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "All" : "One";
                         });

}  // namespace
