#include "platform/file_window.h"

#include <algorithm>
#include <cstring>

#include "platform/exclusive_file.h"

namespace platform {
namespace {

using file_window::WindowSize;

struct Window {
    std::uint64_t start = 0;  // file offset of bytes[0]
    std::size_t filled = 0;   // bytes that hold file data
    std::size_t dirtyBegin = 0;
    std::size_t dirtyEnd = 0;  // empty when dirtyBegin == dirtyEnd
    std::uint64_t position = 0;
    // After a failure every read returns 0, which ends the file's transform.
    bool failed = false;
    bool reachedEnd = false;  // the window holds the file's last byte
};

alignas(4096) unsigned char bytes[WindowSize];
Window window;

bool InWindow(std::uint64_t offset, std::size_t count) {
    return offset >= window.start && offset + count <= window.start + window.filled;
}

// A read that runs past the file's end is served from the window too, short or empty, with
// no further system call.
bool CanServeRead(std::size_t count) {
    return InWindow(window.position, count) || (window.reachedEnd && InWindow(window.position, 0));
}

void Refill() {
    file_window::Flush();
    window.start = window.position;
    window.filled = 0;
    if (!window.failed && !file_window::ReadAt(window.start, bytes, WindowSize, window.filled))
        window.failed = true;
    window.reachedEnd = window.filled < WindowSize;
}

}  // namespace

void file_window::Start() {
    window = Window{};
}

void file_window::Flush() {
    if (window.dirtyBegin == window.dirtyEnd) return;
    if (!WriteAt(window.start + window.dirtyBegin, bytes + window.dirtyBegin,
                 window.dirtyEnd - window.dirtyBegin)) {
        window.failed = true;
    }
    window.dirtyBegin = window.dirtyEnd = 0;
}

std::span<unsigned char> ReadBlock(FileHandle, std::uint32_t count) {
    if (window.failed) return {};
    if (!CanServeRead(count)) Refill();
    if (window.failed) return {};
    std::size_t offset = static_cast<std::size_t>(window.position - window.start);
    std::size_t got = std::min<std::size_t>(count, window.filled - offset);
    window.position += got;
    return {bytes + offset, got};
}

bool TransformEndedEarly() {
    return window.failed;
}

void MoveBack(FileHandle, std::uint32_t count) {
    window.position -= std::min<std::uint64_t>(window.position, count);
}

void WriteBlock(FileHandle, std::span<const unsigned char> data) {
    if (window.failed) return;
    if (!InWindow(window.position, data.size())) {
        file_window::Flush();
        if (!file_window::WriteAt(window.position, data.data(), data.size())) window.failed = true;
        window.filled = 0;
        window.position += data.size();
        return;
    }
    std::size_t offset = static_cast<std::size_t>(window.position - window.start);
    if (data.data() != bytes + offset) std::memmove(bytes + offset, data.data(), data.size());
    if (window.dirtyBegin == window.dirtyEnd) window.dirtyBegin = offset;
    window.dirtyBegin = std::min(window.dirtyBegin, offset);
    window.dirtyEnd = std::max(window.dirtyEnd, offset + data.size());
    window.position += data.size();
}

}  // namespace platform
