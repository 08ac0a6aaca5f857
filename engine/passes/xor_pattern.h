#pragma once

#include <cstddef>

// Combines count bytes of data with as many bytes of pattern, on the widest vectors the
// processor has.
void XorWithPattern(unsigned char* data, const unsigned char* pattern, std::size_t count);
