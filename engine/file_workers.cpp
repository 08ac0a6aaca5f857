#include "engine/file_workers.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/job.h"
#include "engine/transform.h"
#include "platform/enumeration.h"
#include "platform/path_limits.h"

int FileWorkerCount = DefaultFileWorkerCount();
int FilesBeforeFileWorkers = DefaultFilesBeforeFileWorkers;

namespace {

constexpr int MostFileWorkers = 8;
constexpr std::size_t RingSlots = 32;
// Waking a thread costs a system call, as much as a small file's share of the work: a thread
// that found the ring empty is woken once a few files wait, and the walk, once the ring it
// found full is half empty.
constexpr std::size_t WakeWorkerAt = 8;
constexpr std::size_t WakeWalkAt = RingSlots / 2;

struct HandedOver {
    std::size_t length = 0;
    platform::HeldFolder folder = nullptr;
};

struct Workers {
    std::mutex guard;
    std::condition_variable handedOver;
    std::condition_variable taken;
    std::unique_ptr<char[]> paths =
        std::make_unique_for_overwrite<char[]>(RingSlots * platform::PathCapacity);
    HandedOver ring[RingSlots];
    std::size_t first = 0;
    std::size_t count = 0;
    bool walkEnded = false;
    int workersAsleep = 0;
    bool walkAsleep = false;
    std::exception_ptr failure;
    std::vector<std::thread> threads;
};

// Only the walk's thread sets it; each file worker is given its Workers.
Workers* running = nullptr;

char* PathInSlot(Workers& workers, std::size_t slot) {
    return workers.paths.get() + slot * platform::PathCapacity;
}

// Takes the next file and tells whether to begin it. Decided together with the taking, so that
// the files begun are always the first ones handed over, whatever the threads' timing: after a
// stop, or a failure on another thread, no file is begun.
bool TakeNext(Workers& workers, std::string& path, platform::HeldFolder& folder, bool& ended) {
    std::unique_lock lock(workers.guard);
    if (workers.count == 0) {
        ++workers.workersAsleep;
        workers.handedOver.wait(lock,
                                [&] { return workers.count >= WakeWorkerAt || workers.walkEnded; });
        --workers.workersAsleep;
    }
    ended = workers.count == 0;
    if (ended) return false;
    const HandedOver& next = workers.ring[workers.first];
    folder = next.folder;
    const bool begin = StopRequested != 1 && !workers.failure;
    if (begin) path.assign(PathInSlot(workers, workers.first), next.length);
    workers.first = (workers.first + 1) % RingSlots;
    --workers.count;
    if (workers.walkAsleep && workers.count == WakeWalkAt) workers.taken.notify_one();
    return begin;
}

void HandleFile(Workers& workers, const std::string& path, platform::HeldFolder folder) {
    platform::OpenBeside(folder);
    try {
        RunPassAction(path.c_str(), true);
    } catch (...) {
        std::lock_guard lock(workers.guard);
        if (!workers.failure) workers.failure = std::current_exception();
    }
    platform::OpenBeside(nullptr);
}

void HandleFiles(Workers& workers) {
    std::string path;
    path.reserve(platform::PathCapacity);
    for (;;) {
        platform::HeldFolder folder = nullptr;
        bool ended = false;
        const bool begin = TakeNext(workers, path, folder, ended);
        if (ended) break;
        if (begin) HandleFile(workers, path, folder);
        platform::ReleaseFolder(folder);
    }
    platform::ReleaseThreadsWindow();
}

void JoinAll(Workers& workers) {
    {
        std::lock_guard lock(workers.guard);
        workers.walkEnded = true;
    }
    workers.handedOver.notify_all();
    for (std::thread& thread : workers.threads) thread.join();
}

}  // namespace

int DefaultFileWorkerCount() {
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, MostFileWorkers);
}

void StartFileWorkers() {
    auto workers = std::make_unique<Workers>();
    const int count = std::clamp(FileWorkerCount, 1, MostFileWorkers);
    try {
        for (int i = 0; i < count; ++i)
            workers->threads.emplace_back(HandleFiles, std::ref(*workers));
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
    std::unique_lock lock(workers.guard);
    if (workers.count == RingSlots) {
        workers.walkAsleep = true;
        workers.taken.wait(lock, [&] { return workers.count <= WakeWalkAt; });
        workers.walkAsleep = false;
    }
    const std::size_t slot = (workers.first + workers.count) % RingSlots;
    std::memcpy(PathInSlot(workers, slot), path, length);
    workers.ring[slot] = {length, folder};
    ++workers.count;
    if (workers.workersAsleep > 0 && workers.count >= WakeWorkerAt) {
        workers.handedOver.notify_one();
    }
}

void FinishFileWorkers() {
    std::unique_ptr<Workers> workers(running);
    running = nullptr;
    if (!workers) return;
    JoinAll(*workers);
    if (workers->failure) std::rethrow_exception(workers->failure);
}
