#include "platform/posix/write_room.h"

#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/exclusive_file.h"

namespace platform {
namespace {

// What a pass may write, looked up once per pass and thread, not once per file: a tenth of a
// job over many small files would go to these calls.
struct WriteLimits {
    std::uint64_t pass = 0;
    std::uint64_t longestFile = 0;
    bool privileged = false;
    bool deviceKnown = false;
    dev_t device = 0;
    bool writesInPlace = false;
};

std::atomic<std::uint64_t> passes{1};
thread_local WriteLimits limits;

WriteLimits& CurrentLimits() {
    const std::uint64_t pass = passes.load(std::memory_order_relaxed);
    if (limits.pass == pass) return limits;
    rlimit longest{};
    limits = {
        .pass = pass,
        .longestFile = getrlimit(RLIMIT_FSIZE, &longest) == 0 && longest.rlim_cur != RLIM_INFINITY
                           ? static_cast<std::uint64_t>(longest.rlim_cur)
                           : UINT64_MAX,
        .privileged = geteuid() == 0};
    return limits;
}

// File systems that write every changed block to a new place, so that rewriting a file takes as
// much free space as the file, until the old blocks are let go.
constexpr unsigned long CopyOnWriteTypes[] = {
    0x9123683E,  // btrfs
    0x2FC12FC1,  // ZFS
    0xCA451A4E,  // bcachefs
    0x3434,      // NILFS
};

bool OverwritesInPlace(int fd, dev_t device) {
    WriteLimits& known = CurrentLimits();
    if (known.deviceKnown && known.device == device) return known.writesInPlace;
    struct statfs system {};
    const bool said = fstatfs(fd, &system) == 0;
    const auto type = static_cast<unsigned long>(system.f_type);
    known.writesInPlace =
        said && std::find(std::begin(CopyOnWriteTypes), std::end(CopyOnWriteTypes), type) ==
                    std::end(CopyOnWriteTypes);
    known.device = device;
    known.deviceKnown = true;
    return known.writesInPlace;
}

// The space the writes will take beyond what the file holds: the holes of a sparse file, which
// the key fills, or the whole file where nothing is overwritten in place (or the system cannot
// say whether it is).
std::uint64_t SpaceTheWritesTake(int fd, const struct stat& status) {
    const auto length = static_cast<std::uint64_t>(status.st_size);
    const auto held = static_cast<std::uint64_t>(status.st_blocks) * 512;
    if (length == 0) return 0;
    if (!OverwritesInPlace(fd, status.st_dev)) return length;
    return length > held ? length - held : 0;
}

// Root may use the blocks a file system keeps back for it. A copy-on-write one keeps none, and
// counts as free the room kept for its own records too, which a file's new blocks cannot use:
// only what it tells as available is room for them (a 100 MiB file was begun, on btrfs, with 59
// MiB available and more than 100 free, and could be neither finished nor given back).
fsblkcnt_t BlocksTheWritesMayTake(int fd, const struct statvfs& space, dev_t device) {
    if (!CurrentLimits().privileged || !OverwritesInPlace(fd, device)) return space.f_bavail;
    return space.f_bfree;
}

}  // namespace

bool posix::WritesFit(int fd, const struct stat& status) {
    if (static_cast<std::uint64_t>(status.st_size) > CurrentLimits().longestFile) return false;
    const std::uint64_t needed = SpaceTheWritesTake(fd, status);
    if (needed == 0) return true;
    struct statvfs space {};
    if (fstatvfs(fd, &space) != 0) return true;
    return needed <= static_cast<std::uint64_t>(BlocksTheWritesMayTake(fd, space, status.st_dev)) *
                         space.f_frsize;
}

void ForgetWriteLimits() {
    passes.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace platform
