#include "platform/file_mapping.h"

#include <algorithm>
#include <thread>

// Windows files go through the window: a view of a file mapping that meets a full volume raises
// an exception no handler here turns into a failed write.
namespace platform {

bool CanMapFiles() {
    return false;
}

bool FileMapping::Map(const ExclusiveFile&) {
    return false;
}

void FileMapping::Unmap() {}

bool FileMapping::Prepare(std::uint64_t, std::size_t) const {
    return false;
}

void FileMapping::Release(std::uint64_t, std::size_t) const {}

std::size_t ChangeGuarded(unsigned char* data, std::size_t count, MappedChange change) {
    change(data, count);
    return count;
}

}  // namespace platform
