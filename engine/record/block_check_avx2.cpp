// The same hash as BlockCheck's, built for processors with AVX2: called only where the processor
// has it. (AVX-512 gains nothing more here, and GCC 12 warns in its headers.)
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cstddef>
#include <cstdint>

#define XXH_INLINE_ALL
#include <xxhash.h>

std::uint64_t BlockCheckAvx2(const unsigned char* bytes, std::size_t length,
                             const unsigned char* secret, std::uint64_t seed) {
    return XXH3_64bits_withSecretandSeed(bytes, length, secret, XXH3_SECRET_DEFAULT_SIZE, seed);
}
#endif
