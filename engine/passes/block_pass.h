#pragma once

// The block passes, the lowest level of a file's transform (engine/passes/): blocks combined with
// the key and counted on the bar, read and written through the thread's window or changed in a
// mapping, and the give-back of what was written. Each block's check value goes to the record just
// before the block changes; nothing else of the engine above it is called.

#include <cstddef>
#include <cstdint>

// Combines length bytes (1 to BlockSize) with Key in place, the key starting again at the
// block's first byte, and steps the progress bar every BlocksPerStep blocks. The blocks are
// counted 64 at a time and the rest at the end of the file being transformed, whose key
// pattern is looked up once.
void XorBlock(unsigned char* buffer, std::uint32_t length);
// Combines a block with Key as XorBlock does, without stepping the bar: giving back.
void GiveBackBlock(unsigned char* buffer, std::uint32_t length);

// The blocks of the file this thread works on, from its position (or its range's start) on,
// each read, changed by the action and written back over itself.
using BlockAction = void (*)(unsigned char* buffer, std::uint32_t length);
void RunBlockPass(BlockAction action);
// Adds the blocks this thread has not yet counted to the shared count, as a file's end does.
void CountFileBlocks();

// Builds the block pattern of the current Key, so that threads which share it only read it.
void PrepareKeyPattern();

// The whole file this thread has open on this thread alone; false when it ended early.
bool BlockPassOverWholeFile();
// The range from start to end (whole blocks but at the file's end) through this thread's
// window. writtenEnd: where its writes reached, also when it ended early (false).
bool BlockPassOverWindowedRange(std::uint64_t start, std::uint64_t end, std::uint64_t& writtenEnd);

// Combines count bytes at data, which begin at a block's first byte, with the key as blocks,
// without counting them: what a fault may stop midway.
void XorMappedBytes(unsigned char* data, std::size_t count);
// Counts the blocks of count bytes that begin at a block's first byte, as XorBlock counts: those
// changed in a mapping, or a file left alone that the measuring pass counted.
void CountBlocksOf(std::uint64_t count);

// Gives back, through this thread's window, what the transform wrote: the whole file after
// BlockPassOverWholeFile ended early, or from start to end. False when that failed too.
bool GiveBackWholeFile();
bool GiveBackExtent(std::uint64_t start, std::uint64_t end);

namespace platform {
class ExclusiveFile;
class FileMapping;
}  // namespace platform

// The range from start to end (a multiple of platform::FileMapping::PageBytes) changed in place
// through this thread's mapping of the file, a window at a time; false when it ended early: a
// fault of the mapping, a failure or another program's request on any thread of the file.
// writtenEnd: where the changes reached.
bool BlockPassOverMappedRange(const platform::FileMapping& mapping, platform::ExclusiveFile& file,
                              std::uint64_t start, std::uint64_t end, std::uint64_t& writtenEnd);
