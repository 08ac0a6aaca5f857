#include "engine/transform.h"

#include <set>
#include <utility>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "platform/exclusive_file.h"

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

bool TargetInsideFolder = false;

namespace {

// The key restarts at every block, so every block is combined with the same pattern: the key
// repeated over BlockSize bytes. Rebuilt only when the key changes; it starts as the pattern of
// the empty key, all zeros.
unsigned char KeyPattern[BlockSize];
std::string PatternKey;

// Only files with several names are recorded, so the record stays empty on ordinary trees.
std::set<std::pair<std::uint64_t, std::uint64_t>> LinkedFilesSeen;

const unsigned char* PatternForKey() {
    if (PatternKey == Key) return KeyPattern;
    for (std::uint32_t i = 0; i < BlockSize; ++i) {
        KeyPattern[i] = Key.empty() ? 0 : static_cast<unsigned char>(Key[i % Key.size()]);
    }
    PatternKey = Key;
    return KeyPattern;
}

bool SeenBefore(const platform::FileIdentity& identity) {
    if (identity.links <= 1) return false;
    return !LinkedFilesSeen.emplace(identity.device, identity.index).second;
}

platform::FileHandle OpenTarget() {
    auto links = TargetInsideFolder ? platform::LinkPolicy::Refuse : platform::LinkPolicy::Follow;
    platform::FileHandle file = platform::OpenExclusive(TargetPath, links);
    if (file == platform::NoFile) {
        NoteRefusedFile();
    } else if (SeenBefore(platform::IdentityOf(file))) {
        platform::CloseFile(file);
        return platform::NoFile;
    }
    return file;
}

void XorBytes(unsigned char* data, const unsigned char* pattern, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) data[i] ^= pattern[i];
}

}  // namespace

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

void ForgetLinkedFiles() {
    LinkedFilesSeen.clear();
}

void XorBlock(unsigned char* buffer, std::uint32_t length) {
    XorWithPattern(buffer, PatternForKey(), length);
    if (++BlockCount == BlocksPerStep) {
        JobWindow->StepProgress(1);
        BlockCount = 0;
    }
}

void TransformFile() {
    platform::FileHandle file = OpenTarget();
    if (file == platform::NoFile) return;
    std::span<unsigned char> block = platform::ReadBlock(file, BlockSize);
    while (!block.empty()) {
        auto count = static_cast<std::uint32_t>(block.size());
        platform::MoveBack(file, count);
        XorBlock(block.data(), count);
        platform::WriteBlock(file, block);
        if (count < BlockSize) break;
        block = platform::ReadBlock(file, BlockSize);
    }
    platform::CloseFile(file);
    if (platform::TransformEndedEarly()) NotePartlyDoneFile();
}

void AddFileSize() {
    platform::FileHandle file = OpenTarget();
    if (file == platform::NoFile) return;
    TotalSize += platform::FileSizeLow(file);
    platform::CloseFile(file);
}
