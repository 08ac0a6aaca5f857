#include "platform/file_window.h"

#include <algorithm>
#include <cstring>

#include "platform/exclusive_file.h"
#include "platform/pause_point.h"

namespace platform {
namespace {

using file_window::WindowSize;

struct Window {
    std::uint64_t start = 0;  // file offset of bytes[0]
    std::size_t filled = 0;   // bytes that hold file data
    std::size_t dirtyBegin = 0;
    std::size_t dirtyEnd = 0;  // empty when dirtyBegin == dirtyEnd
    std::uint64_t position = 0;
    // Writes go forward from the range's first byte, so what is changed on disk is one extent.
    std::uint64_t rangeStart = 0;
    std::uint64_t writtenEnd = 0;
    // How far this thread's progress has been added to what the file's threads share.
    std::uint64_t reported = 0;
    std::uint64_t readLimit = UINT64_MAX;
    // After a failure every read returns 0, which ends the file's transform.
    bool failed = false;
    bool reachedEnd = false;  // the window holds the file's last byte
    bool givingBack = false;
    ExclusiveFile* file = nullptr;
    alignas(4096) unsigned char bytes[WindowSize];
};

// Each thread that opens files has a window of its own, made at its first file and kept until
// the thread ends: one allocation per thread, none per file. A plain pointer, since MinGW's
// destructors of thread-local objects run after their storage has gone.
thread_local Window* ownWindow = nullptr;

thread_local file_window::WrittenListener writtenListener = nullptr;

Window& ThisThreadsWindow() {
    if (ownWindow == nullptr) ownWindow = new Window;
    return *ownWindow;
}

// Another thread's range of the same file has ended early: this one ends too, and what it has
// not put out yet is dropped. Giving back is done by one thread, after all have ended.
bool EndedOnAnotherThread(const Window& window) {
    return !window.givingBack &&
           window.file->state.shared.endedEarly.load(std::memory_order_relaxed);
}

void Fail(Window& window) {
    window.failed = true;
    window.dirtyBegin = window.dirtyEnd = 0;
    if (!window.givingBack)
        window.file->state.shared.endedEarly.store(true, std::memory_order_relaxed);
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

void Report(Window& window) {
    if (window.position <= window.reported) return;
    window.file->state.shared.done.fetch_add(window.position - window.reported,
                                             std::memory_order_relaxed);
    window.reported = window.position;
}

void Refill(Window& window) {
    file_window::Flush();
    PausePoint(window.givingBack ? PausePlace::BeforeGiveBackWindow : PausePlace::BeforeWindow,
               window.position);
    if (EndedOnAnotherThread(window)) Fail(window);
    window.start = window.position;
    window.filled = 0;
    const std::uint64_t allowed =
        window.readLimit > window.start ? window.readLimit - window.start : 0;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(WindowSize, allowed));
    if (!window.failed && wanted > 0 &&
        !file_window::ReadAt(*window.file, window.start, window.bytes, wanted, window.filled)) {
        Fail(window);
    }
    window.reachedEnd = window.filled < WindowSize;
}

bool WriteOut(Window& window, std::uint64_t offset, const unsigned char* data, std::size_t count) {
    std::size_t written = 0;
    const bool whole = file_window::WriteAt(*window.file, offset, data, count, written);
    if (written > 0) window.writtenEnd = std::max(window.writtenEnd, offset + written);
    if (whole && written == count && writtenListener != nullptr) writtenListener(offset + count);
    return whole;
}

void StartAt(Window& window, std::uint64_t start, std::uint64_t end) {
    window.start = window.position = window.rangeStart = window.writtenEnd = start;
    window.reported = start;
    window.filled = window.dirtyBegin = window.dirtyEnd = 0;
    window.failed = window.reachedEnd = window.givingBack = false;
    window.readLimit = end;
}

}  // namespace

void file_window::Start(ExclusiveFile& file) {
    file.state.shared.endedEarly.store(false, std::memory_order_relaxed);
    file.state.shared.done.store(0, std::memory_order_relaxed);
    Join(file);
}

void file_window::Join(ExclusiveFile& file) {
    Window& window = ThisThreadsWindow();
    window.file = &file;
    StartAt(window, 0, UINT64_MAX);
}

std::uint64_t file_window::DoneSoFar() {
    const Window& window = ThisThreadsWindow();
    const std::uint64_t ownPart =
        window.position > window.reported ? window.position - window.reported : 0;
    return window.file->state.shared.done.load(std::memory_order_relaxed) + ownPart;
}

void file_window::Flush() {
    Window& window = ThisThreadsWindow();
    Report(window);
    if (window.dirtyBegin == window.dirtyEnd) return;
    if (!window.givingBack) PausePoint(PausePlace::BeforeWrite, window.start + window.dirtyBegin);
    if (EndedOnAnotherThread(window) ||
        !WriteOut(window, window.start + window.dirtyBegin, window.bytes + window.dirtyBegin,
                  window.dirtyEnd - window.dirtyBegin)) {
        Fail(window);
    }
    window.dirtyBegin = window.dirtyEnd = 0;
}

void file_window::ListenToWrites(WrittenListener listener) {
    writtenListener = listener;
}

void StartRange(std::uint64_t start, std::uint64_t end) {
    StartAt(ThisThreadsWindow(), start, end);
}

std::uint64_t RangeWrittenEnd() {
    return ThisThreadsWindow().writtenEnd;
}

std::span<unsigned char> ReadBlock(std::uint32_t count) {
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

bool file_window::EndForGivingBack() {
    Window& window = ThisThreadsWindow();
    if (window.givingBack) return false;
    Fail(window);
    return true;
}

bool PutOut() {
    file_window::Flush();
    return !ThisThreadsWindow().failed;
}

// Bytes changed in the window but not yet put out are not on disk: they are dropped, not
// given back.
bool StartGivingBack() {
    Window& window = ThisThreadsWindow();
    const std::uint64_t start = window.rangeStart;
    const std::uint64_t end = window.writtenEnd;
    StartGivingBack(start, end);
    return end > start;
}

void StartGivingBack(std::uint64_t start, std::uint64_t end) {
    Window& window = ThisThreadsWindow();
    StartAt(window, start, end);
    window.givingBack = true;
}

void MoveBack(std::uint32_t count) {
    Window& window = ThisThreadsWindow();
    window.position -= std::min<std::uint64_t>(window.position, count);
}

void WriteBlock(std::span<const unsigned char> data) {
    Window& window = ThisThreadsWindow();
    if (window.failed) return;
    if (!InWindow(window, window.position, data.size())) {
        file_window::Flush();
        if (window.failed || EndedOnAnotherThread(window) ||
            !WriteOut(window, window.position, data.data(), data.size())) {
            Fail(window);
        }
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
