#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/exclusive_file.h"

// A large file in the page cache is changed fastest in place through shared mappings, on
// several threads at once: writes through the system would queue on the file's one write lock.
// What a write reports as a failure (no room for a hole, a read error, the file shortened) the
// mapping reports as a fault; the calls here turn it into a result, never a crash.
namespace platform {

// Whether files can be mapped here at all; where they cannot, Map always fails.
bool CanMapFiles();

// A file mapped for the one thread that changes it.
class FileMapping {
  public:
    FileMapping() = default;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping() { Unmap(); }

    // The whole file, as long as at its open. False where it cannot be mapped: then nothing is.
    bool Map(const ExclusiveFile& file);
    void Unmap();
    unsigned char* Bytes() const { return bytes; }

    // Makes count bytes from offset (a multiple of PageBytes) present and writable, reading
    // them in and reserving the room their writes take. False where that fails, as a write
    // there would.
    bool Prepare(std::uint64_t offset, std::size_t count) const;
    // Lets go of the memory of those bytes; the file keeps them as changed.
    void Release(std::uint64_t offset, std::size_t count) const;

    static constexpr std::size_t PageBytes = 4096;

  private:
    unsigned char* bytes = nullptr;
    std::size_t reserved = 0;
};

// Runs change on count bytes of a mapping at data, a multiple of PageBytes into it. Returns how
// many bytes from data on it changed before a fault of the mapping stopped it: count when none
// did. The change may be left midway, so it must take no lock and call nothing that does; it
// changes the bytes in order.
using MappedChange = void (*)(unsigned char* data, std::size_t count);
std::size_t ChangeGuarded(unsigned char* data, std::size_t count, MappedChange change);

}  // namespace platform
