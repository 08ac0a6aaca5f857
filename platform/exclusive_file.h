#pragma once

#include <cstdint>
#include <span>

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
// held open elsewhere. A thread has at most one file open at a time, and may use it only itself;
// several threads may each have one. Reads never go past the length the
// file had here, and writes never past its current end.
FileHandle OpenExclusive(const char* path, LinkPolicy links);

// Whether the last OpenExclusive on this thread was refused only because another thread of
// this process has the same file open, under another of its names.
bool RefusedAsOpenHere();

// The file's length modulo 2^32.
std::uint32_t FileSizeLow(FileHandle file);

FileIdentity IdentityOf(FileHandle file);

// Reads up to count bytes at the current position and moves past them. The bytes are the open
// file's own buffer, valid until the next call on the file: changed in place, they must be
// written back with WriteBlock before the next read. Empty at the end of the file, after a
// failure, and ever after a write has failed.
std::span<unsigned char> ReadBlock(FileHandle file, std::uint32_t count);

// Moves the current position back by count bytes, at any offset.
void MoveBack(FileHandle file, std::uint32_t count);

// Overwrites the bytes at the current position with these and moves past them; bytes that
// ReadBlock gave, written back where they were read, are not copied. A failure is not
// reported here; it ends the reading instead (see ReadBlock).
void WriteBlock(FileHandle file, std::span<const unsigned char> bytes);

// Puts out whatever is still pending and closes the file.
void CloseFile(FileHandle file);

// Frees the buffer this thread's files were read through. A thread that opened files calls it
// as it ends, with no file open.
void ReleaseThreadsWindow();

// Whether a read or a write of the file this thread opened last has failed, which ended its
// transform early. Still known after CloseFile, whose writes it includes.
bool TransformEndedEarly();

}  // namespace platform
