#include "engine/record/block_check.h"

#include "engine/passes/xor_pattern.h"
#include "engine/record/work_record_layout.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

// The check values are taken of every block a job changes, on its threads, while the block is in
// the cache. Two things keep the hash's cost low beside the mapping's own work: the secret the
// seed makes is made once per thread rather than once per block (which XXH3_64bits_withSeed
// does for every input longer than 240 bytes), and the widest vectors the processor has are used.
// Either way the value is XXH3_64bits_withSeed's.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
std::uint64_t BlockCheckAvx2(const unsigned char* bytes, std::size_t length,
                             const unsigned char* secret, std::uint64_t seed);
#define VESPRA_BLOCK_CHECK_WIDE 1
#endif

namespace {

using Check = std::uint64_t (*)(const unsigned char*, std::size_t, const unsigned char*,
                                std::uint64_t);

std::uint64_t BlockCheckPlain(const unsigned char* bytes, std::size_t length,
                              const unsigned char* secret, std::uint64_t seed) {
    return XXH3_64bits_withSecretandSeed(bytes, length, secret, XXH3_SECRET_DEFAULT_SIZE, seed);
}

Check Chosen() {
#ifdef VESPRA_BLOCK_CHECK_WIDE
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return BlockCheckAvx2;
#endif
    return BlockCheckPlain;
}

const Check ChosenCheck = Chosen();

struct Secret {
    std::uint64_t seed = 0;
    bool made = false;
    alignas(64) unsigned char bytes[XXH3_SECRET_DEFAULT_SIZE] = {};
};
thread_local Secret OfThisThread;

}  // namespace

std::uint64_t BlockCheck(const unsigned char* bytes, std::size_t length, std::uint64_t seed) {
    Secret& secret = OfThisThread;
    if (!secret.made || secret.seed != seed) {
        XXH3_generateSecret_fromSeed(secret.bytes, seed);
        secret.seed = seed;
        secret.made = true;
    }
    return ChosenCheck(bytes, length, secret.bytes, seed);
}

std::uint64_t KeyVerifier(std::string_view key, std::uint64_t seed) {
    unsigned char pattern[work_record::RecordBlockSize];
    FillWithKey(pattern, key, sizeof pattern);
    return BlockCheck(pattern, sizeof pattern, seed);
}
