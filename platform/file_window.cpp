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
    alignas(4096) unsigned char bytes[WindowSize];
};

// Each thread that opens files has a window of its own, made at its first file and kept until
// the thread ends: one allocation per thread, none per file. A plain pointer, since MinGW's
// destructors of thread-local objects run after their storage has gone.
thread_local Window* ownWindow = nullptr;

Window& ThisThreadsWindow() {
    if (ownWindow == nullptr) ownWindow = new Window;
    return *ownWindow;
}

bool InWindow(const Window& window, std::uint64_t offset, std::size_t count) {
    return offset >= window.start && offset + count <= window.start + window.filled;
}

// A read that runs past the file's end is served from the window too, short or empty, with
// no further system call.
bool CanServeRead(const Window& window, std::size_t count) {
    return InWindow(window, window.position, count) ||
           (window.reachedEnd && InWindow(window, window.position, 0));
}

void Refill(Window& window) {
    file_window::Flush();
    window.start = window.position;
    window.filled = 0;
    if (!window.failed &&
        !file_window::ReadAt(window.start, window.bytes, WindowSize, window.filled)) {
        window.failed = true;
    }
    window.reachedEnd = window.filled < WindowSize;
}

}  // namespace

void file_window::Start() {
    Window& window = ThisThreadsWindow();
    window.start = window.position = 0;
    window.filled = window.dirtyBegin = window.dirtyEnd = 0;
    window.failed = window.reachedEnd = false;
}

void file_window::Flush() {
    Window& window = ThisThreadsWindow();
    if (window.dirtyBegin == window.dirtyEnd) return;
    if (!WriteAt(window.start + window.dirtyBegin, window.bytes + window.dirtyBegin,
                 window.dirtyEnd - window.dirtyBegin)) {
        window.failed = true;
    }
    window.dirtyBegin = window.dirtyEnd = 0;
}

std::span<unsigned char> ReadBlock(FileHandle, std::uint32_t count) {
    Window& window = ThisThreadsWindow();
    if (window.failed) return {};
    if (!CanServeRead(window, count)) Refill(window);
    if (window.failed) return {};
    std::size_t offset = static_cast<std::size_t>(window.position - window.start);
    std::size_t got = std::min<std::size_t>(count, window.filled - offset);
    window.position += got;
    return {window.bytes + offset, got};
}

void ReleaseThreadsWindow() {
    delete ownWindow;
    ownWindow = nullptr;
}

bool TransformEndedEarly() {
    return ThisThreadsWindow().failed;
}

void MoveBack(FileHandle, std::uint32_t count) {
    Window& window = ThisThreadsWindow();
    window.position -= std::min<std::uint64_t>(window.position, count);
}

void WriteBlock(FileHandle, std::span<const unsigned char> data) {
    Window& window = ThisThreadsWindow();
    if (window.failed) return;
    if (!InWindow(window, window.position, data.size())) {
        file_window::Flush();
        if (!file_window::WriteAt(window.position, data.data(), data.size())) window.failed = true;
        window.filled = 0;
        window.position += data.size();
        return;
    }
    std::size_t offset = static_cast<std::size_t>(window.position - window.start);
    if (data.data() != window.bytes + offset) {
        std::memmove(window.bytes + offset, data.data(), data.size());
    }
    if (window.dirtyBegin == window.dirtyEnd) window.dirtyBegin = offset;
    window.dirtyBegin = std::min(window.dirtyBegin, offset);
    window.dirtyEnd = std::max(window.dirtyEnd, offset + data.size());
    window.position += data.size();
}

}  // namespace platform
