#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "job_fixture.h"

namespace {

using fixture::Bytes;
using fixture::Encoded;
using fixture::ReadBytesAt;
using fixture::SameBytes;

constexpr std::uint64_t FourGiB = std::uint64_t{1} << 32;
constexpr std::uint64_t TwoGiB = std::uint64_t{1} << 31;

using LargeFileTest = fixture::JobFixture;

TEST_F(LargeFileTest, AFileOverFourGiBIsEncodedAtItsOwnOffsetsAndMeasuredModulo2To32) {
    const std::uint64_t size = FourGiB + 5 * 1024 + 300;
    const std::string path = Path("large");
    // The sparse file's zeros become the key's bytes: all of it comes to be written, and a disk
    // that fills up midway would show only as a count of steps that does not match.
    constexpr std::uint64_t Margin = std::uint64_t{256} << 20;
    const std::uint64_t available = std::filesystem::space(temp.Path()).available;
    if (available < size + Margin) {
        GTEST_SKIP() << "the file takes " << (size + Margin) / (1 << 20) << " MiB on the disk and "
                     << temp.Path() << " has " << available / (1 << 20) << " MiB free";
    }
    fixture::MakeSparseFile(path, size);
    struct Region {
        std::uint64_t offset;
        Bytes plain;
    };
    const Region known[] = {{FourGiB - 2055, fixture::RandomBytes(4110, 1)},
                            {size - 1500, fixture::RandomBytes(1500, 2)}};
    for (const auto& region : known) fixture::WriteBytesAt(path, region.offset, region.plain);
    // Three bytes: restarting the key at each block differs from repeating it over the file.
    Key = "\x5C\xE3\x97";
    display.recordSteps = false;
    Target(path);

    EXPECT_EQ(MeasureTarget(), 5u * 1024 + 300);
    TransformTarget();

    EXPECT_EQ(display.steps, static_cast<int>((size + BlockSize - 1) / BlockSize));
    EXPECT_EQ(ReadBytesAt(path, size - 10, 20).size(), 10u);
    for (const auto& region : known) {
        SCOPED_TRACE("known bytes at " + std::to_string(region.offset));
        EXPECT_TRUE(SameBytes(ReadBytesAt(path, region.offset, region.plain.size()),
                              Encoded(region.plain, Key, region.offset)));
    }
    // Everywhere else the zeros have become the key's own bytes. Around 2 GiB a signed 32-bit
    // offset would turn negative.
    std::vector<std::uint64_t> samples = {0, TwoGiB - 1024, TwoGiB, TwoGiB + 1, FourGiB - 8192};
    for (std::uint64_t at = 0; at < FourGiB; at += 300 * 1024 * 1024 + 12345) samples.push_back(at);
    for (std::uint64_t at : samples) {
        SCOPED_TRACE("zeros at " + std::to_string(at));
        EXPECT_TRUE(SameBytes(ReadBytesAt(path, at, 2048), Encoded(Bytes(2048, 0), Key, at)));
    }
}

}  // namespace
