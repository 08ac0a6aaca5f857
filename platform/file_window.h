#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/exclusive_file.h"

// The engine reads, moves back and writes once per 1 KiB block. Both back ends serve those calls
// from one window over the open file, so that the system sees two calls per window instead of
// three per block (a 1 GiB file: 4 s with a call per block, under 0.25 s with the window; under
// Wine 157 MiB/s against 950 MiB/s). A thread has one file open at a time, and one window. A block
// the engine reads is the window's own memory, and writing it back only marks it dirty: copying
// each block out and back was nearly half the engine's time on a file in the page cache.
namespace platform::file_window {

inline constexpr std::size_t WindowSize = 512 * 1024;

// Provided by each back end for the file the calling thread works on. Reads up to count bytes
// at offset, fewer only at the file's end; false on failure.
bool ReadAt(ExclusiveFile& file, std::uint64_t offset, unsigned char* data, std::size_t count,
            std::size_t& got);
// Writes all count bytes at offset; false on failure. written: how many of them reached the file,
// also on failure, since they must be given back.
bool WriteAt(ExclusiveFile& file, std::uint64_t offset, const unsigned char* data,
             std::size_t count, std::size_t& written);

// ReadBlock, MoveBack and WriteBlock are served here for both. The back end calls Start when
// it has opened a file, Join when the thread joins a file another thread opened, and Flush
// before either lets go of it.
void Start(ExclusiveFile& file);
void Join(ExclusiveFile& file);
void Flush();

// The bytes of the file got through so far, by every thread that works on it: on one thread,
// the current position.
std::uint64_t DoneSoFar();

// Told, on the thread whose write it was, where each write that reached the file whole ends: the
// engine's record so follows what is in the file. Null: no one is told.
using WrittenListener = void (*)(std::uint64_t end);
void ListenToWrites(WrittenListener listener);

// For the back end, when another program asks for the file: ends the transform as a failure
// would, so that what it wrote is given back. False, with nothing changed, while giving back.
bool EndForGivingBack();

}  // namespace platform::file_window
