/*
 * Threads sleep and wake on the atomic itself; a wake with the value unchanged leaves them
 * waiting.
 */
#include "platform/word_wait.h"

namespace platform {

void WaitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t value) {
    word.wait(value);
}

void WakeOneWaiting(std::atomic<std::uint32_t>& word) {
    word.notify_one();
}

void WakeAllWaiting(std::atomic<std::uint32_t>& word) {
    word.notify_all();
}

}  // namespace platform
