#pragma once

// How bytes are combined with the key, below the block passes (engine/passes/) and the
// recovery's blocks alike: the key's pattern over a block, and the combining itself.

#include <cstddef>
#include <span>
#include <string_view>

// The key repeated over the pattern, starting again every `block` bytes, as every block of a file
// starts the key afresh; all zeros for the empty key.
void FillWithKey(std::span<unsigned char> pattern, std::string_view key, std::size_t block);

// Combines count bytes of data with as many bytes of pattern, on the widest vectors the
// processor has.
void XorWithPattern(unsigned char* data, const unsigned char* pattern, std::size_t count);
