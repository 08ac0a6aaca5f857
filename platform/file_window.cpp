#include "platform/file_window.h"

#include <algorithm>
#include <cstring>

namespace platform::file_window {
namespace {

struct State {
    std::uint64_t windowStart = 0;  // file offset of window[0]
    std::size_t filled = 0;         // bytes of the window that hold file data
    std::size_t dirtyBegin = 0;
    std::size_t dirtyEnd = 0;  // empty when dirtyBegin == dirtyEnd
    std::uint64_t position = 0;
    // After a failure every read returns 0, which ends the file's transform.
    bool failed = false;
    bool reachedEnd = false;  // the window holds the file's last byte
};

alignas(4096) unsigned char window[WindowSize];
State state;

std::uint64_t WindowEnd() {
    return state.windowStart + state.filled;
}

bool InWindow(std::uint64_t offset, std::size_t count) {
    return offset >= state.windowStart && offset + count <= WindowEnd();
}

// A read that runs past the file's end is served from the window too, short or empty, with
// no further system call.
bool CanServeRead(std::size_t count) {
    return InWindow(state.position, count) || (state.reachedEnd && InWindow(state.position, 0));
}

void Refill() {
    Flush();
    state.windowStart = state.position;
    state.filled = 0;
    if (!state.failed && !ReadAt(state.windowStart, window, WindowSize, state.filled))
        state.failed = true;
    state.reachedEnd = state.filled < WindowSize;
}

}  // namespace

void Start() {
    state = State{};
}

void Flush() {
    if (state.dirtyBegin == state.dirtyEnd) return;
    if (!WriteAt(state.windowStart + state.dirtyBegin, window + state.dirtyBegin,
                 state.dirtyEnd - state.dirtyBegin)) {
        state.failed = true;
    }
    state.dirtyBegin = state.dirtyEnd = 0;
}

std::uint32_t Read(void* buffer, std::uint32_t count) {
    if (state.failed) return 0;
    if (!CanServeRead(count)) Refill();
    if (state.failed) return 0;
    std::size_t offset = static_cast<std::size_t>(state.position - state.windowStart);
    std::size_t got = std::min<std::size_t>(count, state.filled - offset);
    std::memcpy(buffer, window + offset, got);
    state.position += got;
    return static_cast<std::uint32_t>(got);
}

void MoveBack(std::uint32_t count) {
    state.position -= std::min<std::uint64_t>(state.position, count);
}

void Write(const void* buffer, std::uint32_t count) {
    if (state.failed) return;
    if (!InWindow(state.position, count)) {
        Flush();
        if (!WriteAt(state.position, static_cast<const unsigned char*>(buffer), count))
            state.failed = true;
        state.filled = 0;
        state.position += count;
        return;
    }
    std::size_t offset = static_cast<std::size_t>(state.position - state.windowStart);
    std::memcpy(window + offset, buffer, count);
    if (state.dirtyBegin == state.dirtyEnd) state.dirtyBegin = offset;
    state.dirtyBegin = std::min(state.dirtyBegin, offset);
    state.dirtyEnd = std::max(state.dirtyEnd, offset + count);
    state.position += count;
}

}  // namespace platform::file_window
