#include "platform/word_wait.h"

#include <windows.h>

namespace platform {

namespace {

// The system's calls take the word's address; std::atomic<std::uint32_t> holds just the word.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void* AddressOf(const std::atomic<std::uint32_t>& word) {
    return const_cast<std::atomic<std::uint32_t>*>(&word);
}

}  // namespace

// WaitOnAddress may also return without a wake-up; the loop sleeps again then.
void WaitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t value) {
    while (word.load() == value) WaitOnAddress(AddressOf(word), &value, sizeof value, INFINITE);
}

void WakeOneWaiting(std::atomic<std::uint32_t>& word) {
    WakeByAddressSingle(AddressOf(word));
}

void WakeAllWaiting(std::atomic<std::uint32_t>& word) {
    WakeByAddressAll(AddressOf(word));
}

}  // namespace platform
