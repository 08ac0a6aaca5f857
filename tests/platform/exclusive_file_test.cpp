#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "faults.h"
#include "platform/exclusive_file.h"

namespace {

using fixture::Bytes;
using platform::LinkPolicy;

// The back ends serve reads and writes from a window of this size.
constexpr std::uint32_t Window = 512 * 1024;

// Arbitrary reads, moves back and writes, compared with the same on a copy in memory: every
// read must return what the file holds at that moment, and the file what was written, across
// window boundaries and after moves back into earlier windows.
TEST(ExclusiveFileTest, ReadsMovesAndWritesActOnTheFileAsOnBytesInMemory) {
    fixture::TempFolder temp;
    const std::string path = fixture::Join(temp.Path(), "file");
    Bytes model = fixture::RandomBytes(2 * Window + 3000, 1);
    fixture::WriteBytes(path, model);
    platform::ExclusiveFile file;
    ASSERT_EQ(file.Open(path.c_str(), LinkPolicy::Refuse), platform::Refusal::None);

    std::mt19937 random(2);
    std::uint64_t position = 0;
    unsigned char buffer[3000];
    for (int operation = 0; operation < 20000; ++operation) {
        const auto left = static_cast<std::uint32_t>(model.size() - position);
        const std::uint32_t count = 1 + random() % 3000;
        switch (random() % 3) {
            case 0: {
                std::span<unsigned char> got = platform::ReadBlock(count);
                ASSERT_EQ(got.size(), std::min(count, left)) << "read at " << position;
                ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + position))
                    << "read at " << position;
                position += got.size();
                break;
            }
            case 1: {
                auto back = static_cast<std::uint32_t>(
                    operation % 500 == 0
                        ? random() % (position + 1)
                        : random() % (std::min<std::uint64_t>(position, 2048) + 1));
                platform::MoveBack(back);
                position -= back;
                break;
            }
            default: {
                const std::uint32_t written = std::min(count, left);
                for (std::uint32_t i = 0; i < written; ++i)
                    buffer[i] = static_cast<unsigned char>(random());
                platform::WriteBlock({buffer, written});
                std::copy(buffer, buffer + written, model.begin() + position);
                position += written;
            }
        }
    }
    file.Close();

    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(path), model));
}

TEST(ExclusiveFileTest, NoOtherProcessCanLockAFileWhileItIsOpen) {
    fixture::TempFolder temp;
    const std::string path = fixture::Join(temp.Path(), "file");
    fixture::WriteBytes(path, Bytes(100, 1));

    platform::ExclusiveFile file;
    ASSERT_EQ(file.Open(path.c_str(), LinkPolicy::Follow), platform::Refusal::None);
    EXPECT_THROW(fixture::LockedElsewhere{path}, std::runtime_error);
    file.Close();

    EXPECT_NO_THROW(fixture::LockedElsewhere{path});
}

}  // namespace
