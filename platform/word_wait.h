#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// Sleeps until word no longer holds value, as std::atomic::wait does. The MinGW-w64 standard
// library's own wait can miss a wake-up that comes between its look at the word and its sleep,
// and then sleeps for ever; the system's wait on an address cannot.
void WaitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t value);

// Wakes one, or every, thread waiting on word; call after changing it.
void WakeOneWaiting(std::atomic<std::uint32_t>& word);
void WakeAllWaiting(std::atomic<std::uint32_t>& word);

}  // namespace platform
