#pragma once

// The check values of the record (engine/record/): XXH3-64 of a block's bytes, with the record's
// seed.

#include <cstddef>
#include <cstdint>

std::uint64_t BlockCheck(const unsigned char* bytes, std::size_t length, std::uint64_t seed);
