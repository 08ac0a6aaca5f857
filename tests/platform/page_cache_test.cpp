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
struct Way {
    const char* name;
    bool (*cached)(int fd, std::uint64_t length);
};

class PageCacheTest : public ::testing::TestWithParam<Way> {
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
    bool Cached() const { return GetParam().cached(fd, Length); }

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

INSTANTIATE_TEST_SUITE_P(
    Ways, PageCacheTest,
    ::testing::Values(Way{"AsTheEngineAsks", &platform::posix::MostlyInPageCache},
                      Way{"BySampledPages", &platform::posix::SampledPagesInPageCache}),
    [](const ::testing::TestParamInfo<Way>& way) { return std::string(way.param.name); });

}  // namespace
