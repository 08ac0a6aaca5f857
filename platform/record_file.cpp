#include "platform/record_file.h"

// What both back ends of the record file share: where an offset of it is mapped.

namespace platform {

// In the first view, or in the part the record grew by that holds all of it.
unsigned char* RecordFile::At(std::size_t offset, std::size_t count) const {
    if (offset + count <= firstSize_) return bytes_ + offset;
    for (const Added& added : added_) {
        if (offset >= added.offset && offset + count <= added.offset + added.size)
            return added.bytes + (offset - added.offset);
    }
    return nullptr;
}

}  // namespace platform
