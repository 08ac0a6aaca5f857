#include "engine/passes/xor_pattern.h"

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

namespace {

void XorBytes(unsigned char* data, const unsigned char* pattern, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) data[i] ^= pattern[i];
}

}  // namespace

void FillWithKey(std::span<unsigned char> pattern, std::string_view key, std::size_t block) {
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = key.empty() ? 0 : static_cast<unsigned char>(key[i % block % key.size()]);
}

// One build serves every x86-64 processor: the widest vectors this one has are chosen on the
// first call. Elsewhere, and on Windows, where GCC does not align the stack that wider
// vectors need, the compiler's own vectors of a plain loop serve.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
namespace {

__attribute__((target("avx512f"))) void XorOn512Bits(unsigned char* data,
                                                     const unsigned char* pattern,
                                                     std::size_t count) {
    for (; count >= 64; data += 64, pattern += 64, count -= 64) {
        __m512i bytes = _mm512_xor_si512(_mm512_loadu_si512(data), _mm512_loadu_si512(pattern));
        _mm512_storeu_si512(data, bytes);
    }
    XorBytes(data, pattern, count);
}

__attribute__((target("avx2"))) void XorOn256Bits(unsigned char* data, const unsigned char* pattern,
                                                  std::size_t count) {
    for (; count >= 32; data += 32, pattern += 32, count -= 32) {
        __m256i bytes =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<__m256i*>(data)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pattern)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data), bytes);
    }
    XorBytes(data, pattern, count);
}

using XorFunction = void (*)(unsigned char*, const unsigned char*, std::size_t);

XorFunction WidestXor() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return XorOn512Bits;
    if (__builtin_cpu_supports("avx2")) return XorOn256Bits;
    return XorBytes;
}

}  // namespace

void XorWithPattern(unsigned char* data, const unsigned char* pattern, std::size_t count) {
    static const XorFunction widest = WidestXor();
    widest(data, pattern, count);
}
#else
void XorWithPattern(unsigned char* data, const unsigned char* pattern, std::size_t count) {
    XorBytes(data, pattern, count);
}
#endif
