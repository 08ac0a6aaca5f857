// A mapped file that another program shortens faults where its pages are gone. A change made
// under the guard stops there and says how far it got; anywhere else the fault is what it always
// was.

#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "faults.h"
#include "platform/file_mapping.h"

namespace {

using fixture::Bytes;
using platform::FileMapping;

constexpr std::size_t Page = FileMapping::PageBytes;

void Invert(unsigned char* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<unsigned char>(~data[i]);
}

class FileMappingTest : public ::testing::Test {
  protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "ThreadSanitizer cannot jump out of a handler of a fault it passed on";
#endif
        path = fixture::Join(temp.Path(), "file");
        plain = fixture::RandomBytes(4 * Page, 3);
        fixture::WriteBytes(path, plain);
        ASSERT_EQ(file.Open(path.c_str(), platform::LinkPolicy::Follow), platform::Refusal::None);
        ASSERT_TRUE(mapping.Map(file));
    }

    // Through the file's own descriptor, which the lease does not keep waiting.
    void ShortenTo(std::size_t length) const {
        ASSERT_EQ(ftruncate(static_cast<int>(file.state.handle), static_cast<off_t>(length)), 0);
    }

    fixture::TempFolder temp;
    std::string path;
    Bytes plain;
    platform::ExclusiveFile file;
    FileMapping mapping;
};

TEST_F(FileMappingTest, AChangeStopsWhereTheFileWasShortenedAndSaysHowFarItGot) {
    ShortenTo(Page + 100);

    // Twice: the first fault must leave the guard as ready as it found it.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(platform::ChangeGuarded(mapping.Bytes(), 4 * Page, Invert), 2 * Page);
    }
    EXPECT_FALSE(mapping.Prepare(2 * Page, 2 * Page));
    mapping.Unmap();
    file.Close();

    const Bytes now = fixture::ReadBytes(path);
    ASSERT_EQ(now.size(), Page + 100);
    EXPECT_TRUE(std::equal(now.begin(), now.end(), plain.begin()));
}

TEST_F(FileMappingTest, WithNothingShortenedTheWholeChangeIsMade) {
    ASSERT_TRUE(mapping.Prepare(0, 4 * Page));
    EXPECT_EQ(platform::ChangeGuarded(mapping.Bytes() + Page, 3 * Page, Invert), 3 * Page);
    mapping.Release(0, 4 * Page);
    mapping.Unmap();
    file.Close();

    Bytes expected = plain;
    Invert(expected.data() + Page, 3 * Page);
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(path), expected));
}

TEST_F(FileMappingTest, AFaultOutsideAnyChangeStillEndsTheProcess) {
    platform::ChangeGuarded(mapping.Bytes(), Page, Invert);
    ShortenTo(0);
    volatile unsigned char* bytes = mapping.Bytes();
    EXPECT_DEATH(bytes[2 * Page] = 1, "");
}

}  // namespace
