#pragma once

#include <cstdint>

namespace platform {

// Whether a symbolic link as the last part of a path may be opened through.
enum class LinkPolicy { Follow, Refuse };

// Tells whether a file has other names and, for such a file only, which file it is: device and
// index may be left 0 when links is 1, since only files with several names are compared.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint32_t links = 1;
};

using FileHandle = std::intptr_t;
inline constexpr FileHandle NoFile = -1;

// Opens an existing regular file for reading and writing, with no one else allowed to write
// it meanwhile. Refused (NoFile) when the path names nothing, something other than a regular
// file, a link the policy refuses, a file without any write permission, or a file locked or
// held open elsewhere. At most one file is open at a time. Reads never go past the length the
// file had here, and writes never past its current end.
FileHandle OpenExclusive(const char* path, LinkPolicy links);

// The file's length modulo 2^32.
std::uint32_t FileSizeLow(FileHandle file);

FileIdentity IdentityOf(FileHandle file);

// Reads up to count bytes at the current position and moves past them; 0 at the end of the
// file, after a failure, and ever after a write has failed.
std::uint32_t ReadBlock(FileHandle file, void* buffer, std::uint32_t count);

// Moves the current position back by count bytes, at any offset.
void MoveBack(FileHandle file, std::uint32_t count);

// Overwrites count bytes at the current position and moves past them. A failure is not
// reported here; it ends the reading instead (see ReadBlock).
void WriteBlock(FileHandle file, const void* buffer, std::uint32_t count);

// Puts out whatever is still pending and closes the file.
void CloseFile(FileHandle file);

// Whether a read or a write of the file opened last has failed, which ended its transform
// early. Still known after CloseFile, whose writes it includes.
bool TransformEndedEarly();

}  // namespace platform
