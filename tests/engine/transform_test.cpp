#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/passes/encode_job.h"
#include "engine/passes/pass_actions.h"
#include "job_fixture.h"

namespace {

using fixture::Bytes;
using fixture::Encoded;
using fixture::RandomBytes;
using fixture::ReadBytes;
using fixture::SameBytes;
using fixture::WriteBytes;

// No two bytes alike and most above 0x7F, so that a byte combined at the wrong key position
// shows. A key of length L is its first L bytes.
const std::string LongestKey = "\xC0\x11\xF2\x83\x7F\xE4\x35\xA6";

// The POSIX back end serves the per-block calls from a window of this size.
constexpr std::size_t Window = 512 * 1024;

// Rounds up, as a partial last block counts as one: 1025 bytes give 2 blocks, 1024 give 1 and an
// empty file gives 0.
int BlocksIn(std::size_t size) {
    return static_cast<int>((size + BlockSize - 1) / BlockSize);
}

class TransformTest : public fixture::JobFixture {
  protected:
    // Transforms `plain` as a file of its own and returns what the file became.
    Bytes TransformedAlone(const Bytes& plain) {
        // A new name for each call keeps one case's result from becoming another's input. Key and
        // BlocksPerStep are used as the test left them, so they must be set before the call.
        std::string path = Path("file" + std::to_string(++files_));
        WriteBytes(path, plain);
        Target(path);
        TransformFile();
        return ReadBytes(path);
    }

  private:
    int files_ = 0;
};

class EveryKeyLength : public TransformTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EveryKeyLength, EachByteTakesTheKeyByteOfItsOffsetInTheBlock) {
    Key = LongestKey.substr(0, GetParam());
    // An empty file, a single byte, and sizes on and to either side of block edges.
    std::vector<std::size_t> sizes = {0, 1, 1023, 1024, 1025, 2048, 2049};
    std::mt19937 generator(static_cast<std::uint32_t>(GetParam()));
    // Seeded by the key length, so a failing size from 2 to 9001 comes up again on the next run.
    for (int i = 0; i < 3; ++i) sizes.push_back(2 + generator() % 9000);

    for (std::size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        Bytes plain = RandomBytes(size, static_cast<std::uint32_t>(size));
        // The display adds up steps over the whole test, so only the difference belongs to this
        // file.
        int stepsBefore = display.steps;
        EXPECT_TRUE(SameBytes(TransformedAlone(plain), Encoded(plain, Key)));
        EXPECT_EQ(display.steps - stepsBefore, BlocksIn(size));
    }
}

// Range leaves out its end, so the lengths are 1 to 8, the last being all of LongestKey.
INSTANTIATE_TEST_SUITE_P(OneToEightBytes, EveryKeyLength, ::testing::Range<std::size_t>(1, 9));

TEST_F(TransformTest, AThreeByteKeyStartsAgainAtEveryBlock) {
    Key = "\xA1\xB2\xC3";
    // Zero bytes come out as the key bytes themselves, so the output shows which key position each
    // offset took. The odd byte makes a third block, whose only byte is at offset 2048.
    Bytes encoded = TransformedAlone(Bytes(2 * BlockSize + 1, 0));

    // 1022 mod 3 is 2, the last key byte.
    EXPECT_EQ(encoded[1022], 0xC3);
    EXPECT_EQ(encoded[1023], 0xA1);  // 1023 mod 3 is 0
    EXPECT_EQ(encoded[1024], 0xA1);  // where the key restarts, not 0xB2
    EXPECT_EQ(encoded[1025], 0xB2);
    EXPECT_EQ(encoded[2048], 0xA1);
}

TEST_F(TransformTest, ASecondTransformRestoresTheFileOnlyWithTheSameKey) {
    struct Case {
        std::string first;
        std::string second;
        std::size_t size;
    };
    // The first three pairs are equal and must restore the file. The others differ in the first
    // byte, in length, or only in the eighth byte, and must not.
    const Case cases[] = {
        {"\xC0", "\xC0", 1},
        {"\xC0\x11\xF2", "\xC0\x11\xF2", 2049},
        {LongestKey, LongestKey, 5000},
        {"\xC0\x11\xF2", "\xC1\x11\xF2", 2049},
        {"\xC0\x11", "\xC0\x11\xF2", 2049},
        {LongestKey, "\xC0\x11\xF2\x83\x7F\xE4\x35\xA7", 1025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first.size()) + " then " + std::to_string(c.second.size()) +
                     " key bytes, size " + std::to_string(c.size));
        Bytes plain = RandomBytes(c.size, 7);
        std::string path = Path("twice");
        WriteBytes(path, plain);
        Target(path);
        Key = c.first;
        TransformFile();
        Key = c.second;
        TransformFile();

        Bytes result = ReadBytes(path);
        EXPECT_TRUE(SameBytes(result, Encoded(Encoded(plain, c.first), c.second)));
        // Checked in both directions: equal keys must give the plain bytes back, and different
        // keys must not.
        EXPECT_EQ(result == plain, c.first == c.second);
    }
}

TEST_F(TransformTest, FilesAroundTheBackEndWindowAreEncodedThroughout) {
    // One byte short of a window, exactly one, and just past it, then sizes that need two and four
    // windows. The last also ends in a partial block.
    const std::size_t sizes[] = {Window - 1,    Window,         Window + 1,
                                 Window + 1024, 2 * Window - 1, 3 * Window + 517};
    for (std::size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        // Neither 3 nor 7 divides the block or the window size, so a key that ran on across either
        // edge instead of restarting would give wrong bytes.
        Key = size % 2 == 0 ? "\x9A\x5B\xE7" : "\x01\xF3\x82\x7C\xD5\x66\xB9";
        Bytes plain = RandomBytes(size, static_cast<std::uint32_t>(size));
        int stepsBefore = display.steps;
        EXPECT_TRUE(SameBytes(TransformedAlone(plain), Encoded(plain, Key)));
        EXPECT_EQ(display.steps - stepsBefore, BlocksIn(size));
    }
}

TEST_F(TransformTest, WithThreeBlocksPerStepTheCountCarriesOverFromFileToFile) {
    Key = "\x5A";
    // A step now takes three blocks, and BlockCount holds those not yet turned into a step.
    BlocksPerStep = 3;
    struct File {
        std::size_t size;
        int stepsAfter;
        int blockCountAfter;
    };
    // The files have 2, 2, 3, 0 and 2 blocks. After the second, 4 blocks make one step with 1 left
    // over; the third brings that to 4 again, so a second step with 1 left. The empty file changes
    // nothing, and the last two blocks complete the third step.
    const File files[] = {{2000, 0, 2}, {1500, 1, 1}, {2100, 2, 1}, {0, 2, 1}, {2048, 3, 0}};
    for (const File& file : files) {
        SCOPED_TRACE("file of " + std::to_string(file.size) + " bytes");
        TransformedAlone(Bytes(file.size, 1));
        EXPECT_EQ(display.steps, file.stepsAfter);
        EXPECT_EQ(BlockCount, file.blockCountAfter);
    }
}

// A file-size limit, as `ulimit -f` sets, would make the writes fail halfway (the system would
// end the process instead, unless told otherwise): a file longer than that is never begun.
TEST_F(TransformTest, AFileLongerThanTheProcessMayWriteIsSkippedTheJobGoesOnAndSaysSo) {
    // Past the first window of 512 KiB but inside the second, and not on a block edge. Had the
    // long file been begun, its first window could be written before a write failed, leaving it
    // half encoded.
    constexpr std::size_t WritesFailFrom = 600 * 1024 + 100;
    std::string folder = Path("job");
    fixture::MakeFolder(folder);
    Bytes bigPlain = RandomBytes(3 * Window, 1);
    Bytes smallPlain = RandomBytes(3000, 2);
    WriteBytes(fixture::Join(folder, "big"), bigPlain);
    WriteBytes(fixture::Join(folder, "small"), smallPlain);
    Key = "\x9A\x5B\xE7";
    TargetFolder(folder);

    const std::string told =
        "ShowMessage(Кодировка закончена!\n\nНе хватило места для файлов: 1:\n" +
        fixture::Join(folder, "big") + ", Состояние)";
    auto runTheJob = [this, &told] {
        RunWindowJob();
        if (display.operations.back() != "SetButtonCaption(ПУСК)") return 1;
        // The small file has 3 blocks and the long one 1536, so a count above 4 means that blocks
        // of the long file were worked on.
        if (display.steps > BlocksIn(3000) + 1) return 2;
        // The completion message is looked for two operations before the button caption that ends
        // the job.
        return display.operations[display.operations.size() - 3] == told ? 0 : 3;
    };
    int result = -1;
    FIXTURE_OR_SKIP(result = fixture::RunWithWritesFailingFrom(WritesFailFrom, runTheJob));
    ASSERT_EQ(result, 0) << "1: the job did not complete, 2: blocks of the long file were "
                            "transformed, 3: the completion text did not name the file";

    // The skipped file must be whole and unchanged, while the one beside it is still encoded.
    EXPECT_TRUE(SameBytes(ReadBytes(fixture::Join(folder, "big")), bigPlain));
    EXPECT_TRUE(SameBytes(ReadBytes(fixture::Join(folder, "small")), Encoded(smallPlain, Key)));
}

}  // namespace
