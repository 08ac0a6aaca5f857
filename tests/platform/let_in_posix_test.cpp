// A leased file another program opened while it was in work, and that the system let in once
// its lease-break time ran out: from then on nothing more is written to the file, through the
// window, a give-back or a mapping, and the program let in is named.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "faults.h"
#include "platform/exclusive_file.h"

namespace {

using fixture::Bytes;

constexpr std::uint32_t Window = 512 * 1024;
constexpr std::uint32_t Block = 1024;
const std::string Key = "\x5A\xC3\x11";
const Bytes Marker = {'w', 'r', 'i', 't', 't', 'e', 'n'};
// In the part done before the program got in, and in the part left.
constexpr std::uint64_t MarkedAt[] = {100, 2 * Window + 100};

// Combines the next window's blocks in the thread's window, leaving them to be put out.
void TransformWindow() {
    for (std::uint32_t read = 0; read < Window; read += Block) {
        std::span<unsigned char> block = platform::ReadBlock(Block);
        platform::MoveBack(static_cast<std::uint32_t>(block.size()));
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] ^= static_cast<unsigned char>(Key[i % Key.size()]);
        platform::WriteBlock(block);
    }
}

struct LetIn {
    const char* name;
    int opens;  // how the other program opens the file
    bool locks;
    // What the file's transform does once the program is in; true when it could go on writing.
    std::function<bool(platform::ExclusiveFile& file)> then;
};

void PrintTo(const LetIn& letIn, std::ostream* out) {
    *out << letIn.name;
}

bool GoesOn(platform::ExclusiveFile&) {
    TransformWindow();
    return platform::PutOut();
}

const LetIn LetIns[] = {
    {"TheTransformGoesOn", O_RDWR, false, GoesOn},
    {"TheWindowIsPutOut", O_RDWR, true,
     [](platform::ExclusiveFile&) { return platform::PutOut(); }},
    {"TheFileIsGivenBack", O_RDWR, false,
     [](platform::ExclusiveFile&) {
         if (!platform::StartGivingBack()) return false;
         TransformWindow();
         return platform::PutOut();
     }},
    {"TheMappingAsks", O_RDWR, true,
     [](platform::ExclusiveFile& file) { return !file.EndsForAskingProgram(); }},
    // Its lease is made a read lease for a program that only reads, which is let in as well.
    {"AReaderAndTheTransformGoesOn", O_RDONLY, false, GoesOn},
};

// Waits, within the patience given, for what the other program writes to the pipe. The notice
// of the lease break interrupts the wait.
bool Heard(int pipe, void* what, std::size_t size) {
    pollfd heard{.fd = pipe, .events = POLLIN, .revents = 0};
    int ready = 0;
    while ((ready = poll(&heard, 1, 60000)) < 0 && errno == EINTR) {
    }
    return ready == 1 && read(pipe, what, size) == static_cast<ssize_t>(size);
}

std::string OwnName() {
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    return name;
}

class LetInTest : public ::testing::TestWithParam<LetIn> {};

TEST_P(LetInTest, NothingMoreIsWrittenAndTheProgramIsNamed) {
    const LetIn& letIn = GetParam();
    fixture::TempFolder temp;
    const std::string path = fixture::Join(temp.Path(), "file");
    const Bytes plain = fixture::RandomBytes(4 * Window, 3);
    fixture::WriteBytes(path, plain);
    int in[2];
    int release[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(release), 0);
    const bool writes = letIn.opens != O_RDONLY;
    fixture::ActsElsewhere other([&] {
        const int file = open(path.c_str(), letIn.opens);
        if (file < 0 || (letIn.locks && flock(file, LOCK_EX | LOCK_NB) != 0)) _exit(1);
        for (const std::uint64_t at : MarkedAt) {
            if (writes && pwrite(file, Marker.data(), Marker.size(), static_cast<off_t>(at)) < 0)
                _exit(1);
        }
        const pid_t self = getpid();
        char go = 0;
        if (write(in[1], &self, sizeof self) != sizeof self || read(release[0], &go, 1) != 1)
            _exit(1);
        close(file);
    });
    platform::ExclusiveFile file;
    ASSERT_EQ(file.Open(path.c_str(), platform::LinkPolicy::Follow), platform::Refusal::None);
    TransformWindow();
    TransformWindow();  // the first window is put out, the second left to be

    pid_t otherProcess = 0;
    const bool possible = fixture::PossibleHere([&] {
        fixture::LeaseBreakTime shortly(1);
        other.Ask();
        ASSERT_TRUE(Heard(in[0], &otherProcess, sizeof otherProcess)) << "never let in";
    });
    if (!possible) {
        file.Close();
        other.Ask();
        close(release[1]);
        GTEST_SKIP() << "the lease-break time cannot be set here";
    }
    const bool wentOn = letIn.then(file);
    const platform::OtherProgram named = platform::ProgramLetIn(file);
    ASSERT_EQ(write(release[1], "y", 1), 1);
    ASSERT_TRUE(other.Done(60000));

    EXPECT_FALSE(wentOn);
    EXPECT_TRUE(file.state.shared.letIn);
    EXPECT_TRUE(file.state.shared.endedEarly);
    EXPECT_EQ(named.process, static_cast<std::uint64_t>(otherProcess));
    EXPECT_EQ(named.name, OwnName());  // forked from this process
    EXPECT_TRUE(file.Close()) << "not told as let in";
    Bytes expected = plain;
    const Bytes done = fixture::Encoded(Bytes(plain.begin(), plain.begin() + Window), Key);
    std::copy(done.begin(), done.end(), expected.begin());
    for (const std::uint64_t at : MarkedAt) {
        if (writes) std::copy(Marker.begin(), Marker.end(), expected.begin() + at);
    }
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(path), expected));
    for (const int end : {in[0], in[1], release[0], release[1]}) close(end);
}

INSTANTIATE_TEST_SUITE_P(LetIns, LetInTest, ::testing::ValuesIn(LetIns),
                         [](const ::testing::TestParamInfo<LetIn>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
