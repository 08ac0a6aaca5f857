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
// file, a link the policy refuses, a file without any write permission, a file locked or
// held open elsewhere, one that is not the user's where that keeps it from being had alone, or
// one whose writes could be seen not to fit: longer than the process may write, or needing more
// space than is free. A thread has at most one file open at a time, and may use it only itself,
// or lend it (see LendFile); several threads may each have one. Reads never go past the length the
// file had here, and writes never past its current end.
FileHandle OpenExclusive(const char* path, LinkPolicy links);

// Why the last OpenExclusive on this thread refused its file.
enum class Refusal { None, InUse, ReadOnly, NotYours, NoRoom, Unreachable };
Refusal LastRefusal();

// Looks up again, for the opens that follow, what the process may write and where; called as a
// pass starts, since limits and file systems may have changed since the last.
void ForgetWriteLimits();

// Whether the last OpenExclusive on this thread was refused only because another thread of
// this process has the same file open, under another of its names.
bool RefusedAsOpenHere();

// The file's length modulo 2^32.
std::uint32_t FileSizeLow(FileHandle file);
// Its whole length, as at the open.
std::uint64_t FileLength(FileHandle file);
// False when the system would have to read more than a little of the file from the disk,
// told without reading any of it; true also where it cannot tell.
bool LooksCached(FileHandle file);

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

// Puts out whatever is still pending; false when the transform has ended early, now or before.
bool PutOut(FileHandle file);

// After the transform ended early: starts the file over from its first byte, so that the part
// written can be transformed once more and so given back. Reads then end where that part ends;
// bytes changed but not yet put out are dropped. False when nothing was written.
bool StartGivingBack(FileHandle file);

// The ranges of one large file can be transformed on several threads at once, each through a
// window of its own on the one descriptor the opening thread holds. The opening thread lends
// its file; another thread borrows it, with no file of its own open, and returns it before the
// opening thread closes it. A failure or a request from another program on any of them ends
// the transform on all.
struct LentFile;
LentFile* LendFile(FileHandle file);
FileHandle BorrowFile(LentFile* file);
void ReturnFile();

// Reads and writes of this thread's file from start on, reads ending at end; then ReadBlock,
// MoveBack, WriteBlock and PutOut as for a whole file.
void StartRange(std::uint64_t start, std::uint64_t end);
// Where the writes of the current range have reached: from its start to here it is changed.
std::uint64_t RangeWrittenEnd();
// After the transform of ranges ended early: this thread transforms start to end once more,
// which was written, to give it back.
void StartGivingBack(std::uint64_t start, std::uint64_t end);

// Puts out whatever is still pending and closes the file.
void CloseFile(FileHandle file);

// Whether the system let another program into the file this thread closed last before it was
// closed, because the time it gives a lease holder ran out. Known after CloseFile.
bool OpenedElsewhereMeanwhile();

// Frees the buffer this thread's files were read through. A thread that opened files calls it
// as it ends, with no file open.
void ReleaseThreadsWindow();

}  // namespace platform
