#pragma once

#include <cstdint>

namespace platform::posix {

// Whether the page cache holds nearly all of the open file's first length bytes, told without
// reading any of them; true also where it cannot tell.
bool MostlyInPageCache(int fd, std::uint64_t length);

// The same told from a few sampled pages, the way of kernels without cachestat.
bool SampledPagesInPageCache(int fd, std::uint64_t length);

}  // namespace platform::posix
