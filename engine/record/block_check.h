#pragma once

// The check values of the record (engine/record/): XXH3-64 of a block's bytes, with the record's
// seed.

#include <cstddef>
#include <cstdint>
#include <string_view>

std::uint64_t BlockCheck(const unsigned char* bytes, std::size_t length, std::uint64_t seed);

// The record's key verifier: the check value, with the record's seed, of a block of the key's
// pattern alone (what a block of zeros becomes once encoded). A guess at the key costs one check
// value against it, as against any check value of the record and the file it is of; a wrong key
// matches it once in 2^64.
std::uint64_t KeyVerifier(std::string_view key, std::uint64_t seed);
