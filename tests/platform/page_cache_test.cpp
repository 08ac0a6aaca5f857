#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "faults.h"
#include "files.h"
#include "platform/posix/page_cache.h"

namespace {

constexpr std::uint64_t Length = 32 << 20;

// Each way of asking the cache, on a file in each state of it: the engine splits a file into
// ranges for several threads only when it is cached, and a file on the disk split so would be
// read at scattered places.
class PageCacheTest : public ::testing::TestWithParam<bool (*)(int, std::uint64_t)> {
  protected:
    void SetUp() override {
        path = fixture::Join(temp.Path(), "file");
        fixture::WriteBytes(path, fixture::RandomBytes(Length, 1));
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct statfs system {};
        ASSERT_EQ(fstatfs(fd, &system), 0);
        if (system.f_type == 0x01021994) GTEST_SKIP() << "tmpfs keeps every file in memory";
    }
    void TearDown() override {
        if (fd >= 0) close(fd);
    }

    void Evict() {
        ASSERT_EQ(fdatasync(fd), 0);
        ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    }
    void ReadIn(std::uint64_t count) { fixture::ReadBytesAt(path, 0, count); }
    bool Cached() const { return GetParam()(fd, Length); }

    fixture::TempFolder temp;
    std::string path;
    int fd = -1;
};

TEST_P(PageCacheTest, TellsAFileInTheCacheFromOneOnTheDisk) {
    EXPECT_TRUE(Cached()) << "just written";
    Evict();
    EXPECT_FALSE(Cached()) << "evicted";
    ReadIn(Length / 2);
    EXPECT_FALSE(Cached()) << "half read back";
    ReadIn(Length);
    EXPECT_TRUE(Cached()) << "read back";
}

INSTANTIATE_TEST_SUITE_P(Ways, PageCacheTest,
                         ::testing::Values(&platform::posix::MostlyInPageCache,
                                           &platform::posix::SampledPagesInPageCache));

}  // namespace
