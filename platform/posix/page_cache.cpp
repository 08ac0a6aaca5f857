#include "platform/posix/page_cache.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

namespace platform::posix {
namespace {

// The cache is asked without touching the file: a read with RWF_NOWAIT, refused for a page
// not in the cache, has the disk read ahead there all the same, at each place looked at, while
// the job is about to read the file from its start (measured: a folder of large files out of
// the cache took half as long again on several threads as on one). Asking about a whole file
// costs too much (cachestat over 1 GiB in the cache: 13 ms), so a few places spread over it are
// looked at; the file counts as cached when at most an eighth of them would come from the disk.
constexpr std::uint64_t Places = 16;
constexpr std::uint64_t MissingShare = 8;

struct CacheRange {
    std::uint64_t offset, length;
};
struct CacheCounts {
    std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
};

#ifdef __NR_cachestat
constexpr long CachestatCall = __NR_cachestat;
#else
constexpr long CachestatCall = 451;  // the same on every architecture
#endif

std::atomic<bool> noCachestat{false};

std::uint64_t PageSize() {
    static const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// The page-aligned offset of each place, in turn, until ask answers false or fails.
template <typename Ask>
std::uint64_t MissingPlaces(std::uint64_t length, Ask&& ask) {
    std::uint64_t missing = 0;
    for (std::uint64_t place = 0; place < Places; ++place) {
        const std::uint64_t offset = length / Places * place / PageSize() * PageSize();
        if (!ask(offset)) ++missing;
    }
    return missing;
}

bool FewMissing(std::uint64_t missing) {
    return missing * MissingShare <= Places;
}

// Empty where the kernel has no cachestat (before 6.5) or refuses it.
std::optional<bool> AskCachestat(int fd, std::uint64_t length) {
    if (noCachestat.load(std::memory_order_relaxed)) return std::nullopt;
    bool answered = true;
    const std::uint64_t missing = MissingPlaces(length, [&](std::uint64_t offset) {
        CacheRange page{.offset = offset, .length = PageSize()};
        CacheCounts counts{};
        if (!answered || syscall(CachestatCall, fd, &page, &counts, 0) != 0) {
            answered = false;
            return true;
        }
        return counts.cached > 0;
    });
    if (answered) return FewMissing(missing);
    if (errno == ENOSYS || errno == EPERM) noCachestat.store(true, std::memory_order_relaxed);
    return std::nullopt;
}

}  // namespace

// A page's worth of mapping at each place, looked at with mincore, which reads nothing either.
bool SampledPagesInPageCache(int fd, std::uint64_t length) {
    const std::uint64_t page = PageSize();
    return FewMissing(MissingPlaces(length, [&](std::uint64_t offset) {
        void* at = mmap(nullptr, page, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
        if (at == MAP_FAILED) return true;
        unsigned char resident = 1;
        const bool cached = mincore(at, page, &resident) != 0 || (resident & 1) != 0;
        munmap(at, page);
        return cached;
    }));
}

bool MostlyInPageCache(int fd, std::uint64_t length) {
    if (length == 0) return true;
    if (const std::optional<bool> cached = AskCachestat(fd, length)) return *cached;
    return SampledPagesInPageCache(fd, length);
}

}  // namespace platform::posix
