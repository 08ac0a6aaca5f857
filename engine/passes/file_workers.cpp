#include "engine/passes/file_workers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/job.h"
#include "engine/passes/file_ranges.h"
#include "engine/passes/pass_actions.h"
#include "platform/enumeration.h"
#include "platform/path_limits.h"
#include "platform/word_wait.h"

namespace {

// Past eight, a folder's files gain nothing on most machines; more only when asked for.
constexpr int MostFileWorkersByDefault = 8;
constexpr int MostFileWorkers = 64;
constexpr std::uint64_t RingSlots = 32;
// Waking a thread costs a system call, as much as a small file's share of the work: a thread
// that found the ring empty is woken once a few files wait, and the walk, once the ring it
// found full is half empty. Before sleeping, both spin a little, as long as a small file takes.
constexpr std::uint64_t WakeWorkerAt = 8;
constexpr std::uint64_t WakeWalkAt = RingSlots / 2;
constexpr int SpinsBeforeSleep = 2000;

// The head holds the position of the next file to take, shifted left by one, and in its low
// bit whether any further file may be begun. A file is begun only by the thread whose one
// compare-and-swap moves the head past it with the bit clear, so once the bit is set no later
// file is begun and the files begun are always the first ones handed over.
constexpr std::uint64_t BeginNoFurther = 1;
constexpr std::uint64_t OnePosition = 2;

#if defined(__x86_64__) || defined(__i386__)
inline void CpuRelax() {
    __builtin_ia32_pause();
}
#else
inline void CpuRelax() {}
#endif

// A slot's turn tells its state for a position p in it: p while the walk may fill it, p + 1
// while it holds p's file, until the thread that took p has copied it out.
struct alignas(64) Slot {
    std::atomic<std::uint64_t> turn{0};
    std::size_t length = 0;
    platform::HeldFolder folder = nullptr;
};

struct Workers {
    Workers() {
        for (std::uint64_t i = 0; i < RingSlots; ++i) ring[i].turn.store(i);
    }

    alignas(64) std::atomic<std::uint64_t> head{0};
    // Positions handed over; only the walk writes it.
    alignas(64) std::atomic<std::uint64_t> tail{0};
    std::atomic<bool> walkEnded{false};
    // Rung, by changing its value, to wake sleeping threads; each sleeps on one.
    alignas(64) std::atomic<std::uint32_t> workerBell{0};
    // Threads asleep that no ring has been sent for yet.
    std::atomic<int> workersAsleep{0};
    alignas(64) std::atomic<std::uint32_t> walkBell{0};
    std::atomic<bool> walkAsleep{false};
    const JobSettings* settings = nullptr;
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    Slot ring[RingSlots];
    std::unique_ptr<char[]> paths =
        std::make_unique_for_overwrite<char[]>(RingSlots * platform::PathCapacity);
    std::vector<std::thread> threads;
};

// Only the walk's thread sets it; each file worker is given its Workers.
Workers* running = nullptr;

char* PathAt(Workers& workers, std::uint64_t position) {
    return workers.paths.get() + (position % RingSlots) * platform::PathCapacity;
}

// The head read first: the tail read after it can only be as far or further.
std::uint64_t Waiting(const Workers& workers) {
    const std::uint64_t taken = workers.head.load() >> 1;
    return workers.tail.load() - taken;
}

void Ring(std::atomic<std::uint32_t>& bell, bool everyone) {
    bell.fetch_add(1);
    if (everyone) {
        platform::WakeAllWaiting(bell);
    } else {
        platform::WakeOneWaiting(bell);
    }
}

// The thread that rings takes the sleeper off the count, so that the threads taking files in
// the moment the walk needs to wake up ring only once between them.
void WakeWalkIfRoom(Workers& workers) {
    if (!workers.walkAsleep.load()) return;
    if ((Waiting(workers) <= WakeWalkAt || (workers.head.load() & BeginNoFurther) != 0) &&
        workers.walkAsleep.exchange(false)) {
        Ring(workers.walkBell, false);
    }
}

// The same for the file threads: one ring per thread asleep, rather than one per file handed
// over until the woken thread has come to run. Tells whether there was one.
bool TakeSleeper(std::atomic<int>& asleep) {
    int count = asleep.load();
    while (count > 0 && !asleep.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0;
}

void BeginNoFurtherFile(Workers& workers) {
    workers.head.fetch_or(BeginNoFurther);
    WakeWalkIfRoom(workers);
}

bool FilesWaitOrEnded(const Workers& workers) {
    return Waiting(workers) >= WakeWorkerAt || workers.walkEnded.load() ||
           (workers.head.load() & BeginNoFurther) != 0 || StopRequested == 1;
}

void SleepUntilFilesWait(Workers& workers) {
    const std::uint32_t bell = workers.workerBell.load();
    workers.workersAsleep.fetch_add(1);
    if (FilesWaitOrEnded(workers)) {
        TakeSleeper(workers.workersAsleep);
    } else {
        platform::WaitWhileEqual(workers.workerBell, bell);
    }
}

// Takes the next file, copied out of its slot; false once the thread is to begin no further
// file: after a stop, a failure on any thread, or the walk's end with the ring empty.
bool TakeNext(Workers& workers, std::string& path, platform::HeldFolder& folder) {
    std::uint64_t head = workers.head.load();
    for (int spins = 0;;) {
        if ((head & BeginNoFurther) != 0) return false;
        if (StopRequested == 1) {
            BeginNoFurtherFile(workers);
            return false;
        }
        const std::uint64_t position = head >> 1;
        Slot& slot = workers.ring[position % RingSlots];
        if (slot.turn.load() == position + 1) {
            if (!workers.head.compare_exchange_weak(head, head + OnePosition)) continue;
            path.assign(PathAt(workers, position), slot.length);
            folder = slot.folder;
            slot.turn.store(position + RingSlots);
            WakeWalkIfRoom(workers);
            return true;
        }
        // Another thread took the file meanwhile: the slot no longer tells about this position.
        if (const std::uint64_t now = workers.head.load(); now != head) {
            head = now;
            continue;
        }
        // The walk's end comes after its last file: with it seen, an empty slot stays empty.
        if (workers.walkEnded.load()) {
            if (workers.head.load() == head && slot.turn.load() != position + 1) return false;
        } else if (HelpWithLentRanges()) {
            spins = 0;
        } else if (++spins < SpinsBeforeSleep) {
            CpuRelax();
        } else {
            SleepUntilFilesWait(workers);
            spins = 0;
        }
        head = workers.head.load();
    }
}

void HandleFile(Workers& workers, const std::string& path, platform::HeldFolder folder) {
    platform::OpenBeside(folder);
    try {
        RunPassAction(path.c_str(), true, *workers.settings);
    } catch (...) {
        if (!workers.failed.exchange(true)) workers.failure = std::current_exception();
        BeginNoFurtherFile(workers);
    }
    platform::OpenBeside(nullptr);
}

void HandleFiles(Workers& workers) {
    std::string path;
    path.reserve(platform::PathCapacity);
    platform::HeldFolder folder = nullptr;
    MarkAsFileThread();
    while (TakeNext(workers, path, folder)) {
        HandleFile(workers, path, folder);
        platform::ReleaseFolder(folder);
    }
    // A large file another thread is still transforming goes faster with this one's help.
    while (HelpWithLentRanges()) {
    }
    platform::ReleaseThreadsWindow();
}

bool RoomOrNoFurther(const Workers& workers, const Slot& slot, std::uint64_t position) {
    return (slot.turn.load() == position && position - (workers.head.load() >> 1) <= WakeWalkAt) ||
           (workers.head.load() & BeginNoFurther) != 0;
}

// Waits until the slot of the position is free; false if no further file is to be begun.
bool WaitForRoom(Workers& workers, const Slot& slot, std::uint64_t position) {
    for (int spins = 0; slot.turn.load() != position; ++spins) {
        if ((workers.head.load() & BeginNoFurther) != 0) return false;
        if (spins < SpinsBeforeSleep) {
            CpuRelax();
            continue;
        }
        const std::uint32_t bell = workers.walkBell.load();
        workers.walkAsleep.store(true);
        if (!RoomOrNoFurther(workers, slot, position))
            platform::WaitWhileEqual(workers.walkBell, bell);
        workers.walkAsleep.store(false);
    }
    return (workers.head.load() & BeginNoFurther) == 0;
}

void JoinAll(Workers& workers) {
    workers.walkEnded.store(true);
    Ring(workers.workerBell, true);
    for (std::thread& thread : workers.threads) thread.join();
}

// Files left in the ring after a stop or a failure are not begun; their folders are let go.
void ReleaseFoldersLeft(Workers& workers) {
    const std::uint64_t tail = workers.tail.load();
    for (std::uint64_t position = workers.head.load() >> 1; position < tail; ++position)
        platform::ReleaseFolder(workers.ring[position % RingSlots].folder);
}

}  // namespace

int DefaultFileWorkerCount() {
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, MostFileWorkersByDefault);
}

void StartFileWorkers(const JobSettings& settings) {
    auto workers = std::make_unique<Workers>();
    workers->settings = &settings;
    const int count = std::clamp(settings.fileWorkers, 1, MostFileWorkers);
    try {
        for (int i = 0; i < count; ++i) {
            if (settings.beforeFileThreadStarts) settings.beforeFileThreadStarts();
            workers->threads.emplace_back(HandleFiles, std::ref(*workers));
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for still handle every file; none, and the walk does.
        if (workers->threads.empty()) return;
    }
    running = workers.release();
}

bool FileWorkersRunning() {
    return running != nullptr;
}

void HandOverFile(const char* path) {
    Workers& workers = *running;
    const std::size_t length = std::strlen(path);
    platform::HeldFolder folder = platform::HoldInnermostFolder();
    if (StopRequested == 1) BeginNoFurtherFile(workers);
    const std::uint64_t position = workers.tail.load(std::memory_order_relaxed);
    Slot& slot = workers.ring[position % RingSlots];
    if (!WaitForRoom(workers, slot, position)) {
        platform::ReleaseFolder(folder);
        return;
    }
    std::memcpy(PathAt(workers, position), path, length);
    slot.length = length;
    slot.folder = folder;
    slot.turn.store(position + 1);
    workers.tail.store(position + 1);
    if (workers.workersAsleep.load() > 0 && Waiting(workers) >= WakeWorkerAt &&
        TakeSleeper(workers.workersAsleep)) {
        Ring(workers.workerBell, false);
    }
}

void FinishFileWorkers() {
    std::unique_ptr<Workers> workers(running);
    running = nullptr;
    if (!workers) return;
    JoinAll(*workers);
    ReleaseFoldersLeft(*workers);
    if (workers->failure) std::rethrow_exception(workers->failure);
}
