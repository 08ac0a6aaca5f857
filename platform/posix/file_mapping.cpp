#include "platform/file_mapping.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <mutex>

#include "platform/posix/lease.h"

namespace platform {
namespace {

// Where the thread that meets a fault of a mapping it is changing goes on, and where the fault
// was. A fault anywhere else is handed to what handled it before, as if Vespra had never asked.
thread_local sigjmp_buf* recovery = nullptr;
thread_local std::uintptr_t faultAt = 0;
struct sigaction previous {};

void OnBusError(int, siginfo_t* info, void*) {
    sigjmp_buf* to = recovery;
    if (to == nullptr) {
        sigaction(SIGBUS, &previous, nullptr);
        return;
    }
    faultAt = reinterpret_cast<std::uintptr_t>(info->si_addr);
    siglongjmp(*to, 1);
}

// SA_NODEFER: the jump out of the handler leaves the signal unblocked without a system call
// per window to restore the mask.
void InstallOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previous);
    });
}

}  // namespace

bool FileMapping::Map(const ExclusiveFile& file) {
    Unmap();
    if (file.Length() == 0) return false;
    void* mapped = mmap(nullptr, file.Length(), PROT_READ | PROT_WRITE, MAP_SHARED,
                        static_cast<int>(file.state.handle), 0);
    if (mapped == MAP_FAILED) return false;
    InstallOnce();
    bytes = static_cast<unsigned char*>(mapped);
    length = file.Length();
    return true;
}

void FileMapping::Unmap() {
    if (bytes == nullptr) return;
    munmap(bytes, length);
    bytes = nullptr;
    length = 0;
}

// A kernel older than 5.14 knows no populating: the pages then come in as they are touched,
// and a failure shows as a fault.
bool FileMapping::Prepare(std::uint64_t offset, std::size_t count) const {
    return madvise(bytes + offset, count, MADV_POPULATE_WRITE) == 0 || errno == EINVAL;
}

// Dropping the pages of each window as it is done spreads over the job's threads what one
// munmap at the end would do alone: half the time of a job over a cached file.
void FileMapping::Release(std::uint64_t offset, std::size_t count) const {
    madvise(bytes + offset, count, MADV_DONTNEED);
}

// Stores through the mapping are writes no look comes between: a thread held since its last look
// at the lease looks once more first.
std::size_t ChangeGuarded(unsigned char* data, std::size_t count, MappedChange change) {
    if (posix::LetInAfterHold()) return 0;
    sigjmp_buf here;
    if (sigsetjmp(here, 0) != 0) {
        recovery = nullptr;
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
        const std::uintptr_t page = faultAt & ~std::uintptr_t{FileMapping::PageBytes - 1};
        return page > start ? std::min<std::size_t>(count, page - start) : 0;
    }
    recovery = &here;
    change(data, count);
    recovery = nullptr;
    return count;
}

}  // namespace platform
