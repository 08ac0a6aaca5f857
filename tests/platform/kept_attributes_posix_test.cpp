// What a rewrite in place keeps of a file that the system takes from it on a write (the
// set-user-id and set-group-id bits, a program's capabilities), and where a rewrite may not
// begin at all: a copy-on-write file system without room for the file's new blocks. Each case
// runs its jobs in a process of its own, with the rights the case gives the job's user.

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job_fixture.h"
#include "job_pause.h"

namespace {

using fixture::Bytes;
using fixture::JobPause;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr mode_t ModeBits = 07777;
const std::string Password = "kept";

// The user the jobs run as where the tests run as root and the case wants the file's owner.
constexpr uid_t Unprivileged = 65534;

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & ModeBits : 0;
}

bool DropEffective(int capability) {
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    return syscall(SYS_capset, &header, data) == 0;
}

// A non-root owner has no right to keep the bits over a write; root keeps them unless it drops
// that right. The process becomes the owner of the case's folders and file where it was root.
enum class Writer { Owner, Root };

bool BecomeOwnerOf(const std::vector<std::string>& paths) {
    if (geteuid() != 0) return true;
    for (const std::string& path : paths) {
        if (chown(path.c_str(), Unprivileged, Unprivileged) != 0) return false;
    }
    return setgroups(0, nullptr) == 0 && setresgid(Unprivileged, Unprivileged, Unprivileged) == 0 &&
           setresuid(Unprivileged, Unprivileged, Unprivileged) == 0;
}

class RewriteInPlace : public fixture::JobFixture {};

struct SetIdCase {
    const char* name;
    mode_t mode;
    Writer writer;
    // Writes fail from here on once the file is open, so that the job gives the file back: 0
    // for a job that encodes the file, then one that decodes it.
    std::uint64_t writesFailFrom;
};

void PrintTo(const SetIdCase& row, std::ostream* out) {
    *out << row.name;
}

const SetIdCase SetIdCases[] = {
    {"SetUserIdAsOwner", 04755, Writer::Owner, 0},
    {"SetGroupIdAsOwner", 02750, Writer::Owner, 0},
    {"BothAsOwner", 06755, Writer::Owner, 0},
    {"BothAsOwnerGivenBack", 06755, Writer::Owner, 512 * KiB},
    {"BothAsRoot", 06755, Writer::Root, 0},
};

class SetIdBits : public RewriteInPlace, public ::testing::WithParamInterface<SetIdCase> {};

// The file is larger than a window, so that some of its writes come after the first.
TEST_P(SetIdBits, AreAsTheyWereAfterEachJob) {
    const SetIdCase& row = GetParam();
    if (row.writer == Writer::Root && geteuid() != 0)
        GTEST_SKIP() << "the tests do not run as root";
    const std::string path = Path("program");
    const Bytes plain = fixture::RandomBytes(3 * MiB / 2, 5);
    fixture::WriteBytes(path, plain);
    const std::vector<std::string> owned = {temp.Path(), std::getenv("XDG_STATE_HOME"), path};
    auto runTheJobs = [&] {
        if (row.writer == Writer::Owner && !BecomeOwnerOf(owned)) return fixture::NotPossibleHere;
        if (chmod(path.c_str(), row.mode) != 0 || ModeOf(path) != row.mode) return 10;
        if (row.writesFailFrom > 0) {
            JobPause lowerTheLimit({JobPause::Place::BeforeWindow}, [&](std::uint64_t) {
                const rlimit limit{.rlim_cur = row.writesFailFrom, .rlim_max = RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &limit);
            });
            const std::string told = RunPlannedJob({path}, Password);
            if (told != "done\n\nno room: 1:\n" + path) return 1;
            return ModeOf(path) == row.mode ? 0 : 2;
        }
        for (int job = 0; job < 2; ++job) {
            if (RunPlannedJob({path}, Password) != "done") return 1;
            if (ModeOf(path) != row.mode) return 2;
        }
        return 0;
    };
    const int result = fixture::RunInProcessOfItsOwn(runTheJobs);
    if (result == fixture::NotPossibleHere) GTEST_SKIP() << "the jobs cannot run as another user";
    EXPECT_EQ(result, 0) << "1: a job was told wrong, 2: the mode was not as before it, 10: the "
                            "mode could not be set";
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(path), plain));
}

INSTANTIATE_TEST_SUITE_P(Cases, SetIdBits, ::testing::ValuesIn(SetIdCases),
                         [](const ::testing::TestParamInfo<SetIdCase>& info) {
                             return std::string(info.param.name);
                         });

// The program may open raw sockets: version 2 capabilities, permitted and effective.
const unsigned char RawSockets[XATTR_CAPS_SZ_2] = {
    0x01, 0x00, 0x00, 0x02,  // revision 2, effective
    0x00, 0x20, 0x00, 0x00,  // permitted, low word: CAP_NET_RAW
    0x00, 0x00, 0x00, 0x00,  // inheritable
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

std::string CapabilitiesOf(const std::string& path) {
    unsigned char value[XATTR_CAPS_SZ_3];
    const ssize_t size = getxattr(path.c_str(), "security.capability", value, sizeof value);
    return size > 0 ? std::string(reinterpret_cast<const char*>(value), size) : std::string();
}

struct CapabilitiesCase {
    const char* name;
    bool mayPutThemBack;
};

void PrintTo(const CapabilitiesCase& row, std::ostream* out) {
    *out << row.name;
}

const CapabilitiesCase CapabilitiesCases[] = {
    {"KeptWhereTheJobMayPutThemBack", true},
    {"LeftAloneWhereItMayNot", false},
};

class Capabilities : public RewriteInPlace,
                     public ::testing::WithParamInterface<CapabilitiesCase> {};

// Without the right to set capabilities the job may not give them back, and a decoded program
// without them would be broken: the file is left alone and named, as it was.
TEST_P(Capabilities, AreAsTheyWereAfterEachJob) {
    const CapabilitiesCase& row = GetParam();
    const std::string path = Path("program");
    const Bytes plain = fixture::RandomBytes(3 * MiB / 2, 6);
    fixture::WriteBytes(path, plain);
    if (chmod(path.c_str(), 0755) != 0) FAIL() << "chmod " << path;
    if (setxattr(path.c_str(), "security.capability", RawSockets, sizeof RawSockets, 0) != 0)
        GTEST_SKIP() << "capabilities cannot be set here: " << std::strerror(errno);
    const std::string capabilities = CapabilitiesOf(path);
    auto runTheJobs = [&] {
        if (!row.mayPutThemBack && !DropEffective(CAP_SETFCAP)) return fixture::NotPossibleHere;
        for (int job = 0; job < 2; ++job) {
            const std::string told = RunPlannedJob({path}, Password);
            if (told != (row.mayPutThemBack ? "done" : "done\n\ncapabilities: 1:\n" + path))
                return 1;
            if (CapabilitiesOf(path) != capabilities) return 2;
            if (!row.mayPutThemBack && fixture::ReadBytes(path) != plain) return 3;
        }
        return 0;
    };
    const int result = fixture::RunInProcessOfItsOwn(runTheJobs);
    if (result == fixture::NotPossibleHere) GTEST_SKIP() << "the right to set capabilities stays";
    EXPECT_EQ(result, 0) << "1: a job was told wrong, 2: the capabilities were not as before it, "
                            "3: the file was changed";
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(path), plain));
}

INSTANTIATE_TEST_SUITE_P(Cases, Capabilities, ::testing::ValuesIn(CapabilitiesCases),
                         [](const ::testing::TestParamInfo<CapabilitiesCase>& info) {
                             return std::string(info.param.name);
                         });

// mkfs.btrfs makes none much smaller.
constexpr std::uint64_t BtrfsImageLength = 192 * MiB;
constexpr std::uint64_t FileLength = 32 * MiB;

bool MadeBtrfs(const std::string& image) {
    fixture::MakeSparseFile(image, BtrfsImageLength);
    const std::string make =
        "PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.btrfs -q '" + image + "' >/dev/null 2>&1";
    const int status = std::system(make.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In a mount namespace of the process's own, so that the file system goes with the process, and
// the loop device mount sets up for it is let go as it goes.
bool MountedBtrfs(const std::string& image, const std::string& folder) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    const std::string command =
        "mount -t btrfs -o loop '" + image + "' '" + folder + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

std::uint64_t Available(const std::string& folder) {
    struct statvfs space {};
    return statvfs(folder.c_str(), &space) == 0 ? space.f_bavail * space.f_frsize : 0;
}

// Leaves about `room` bytes available on the file system. What it tells as available counts
// only what is on it: what was written is put out first, before and after.
bool FilledUpTo(const std::string& folder, std::uint64_t room) {
    const int fill =
        open(fixture::Join(folder, "fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fill < 0) return false;
    const Bytes zeros(MiB, 0);
    bool written = syncfs(fill) == 0;
    const std::uint64_t available = Available(folder);
    for (std::uint64_t left = available > room ? available - room : 0; written && left >= MiB;
         left -= MiB)
        written = write(fill, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size());
    written = written && fsync(fill) == 0 && syncfs(fill) == 0;
    close(fill);
    return written;
}

// A copy-on-write file system writes every rewritten block to a new place, and lets the old ones
// go only once the file's whole extent is rewritten: the rewrite needs room for the whole file.
// Root is given no more than anyone: such a file system keeps no blocks back for it.
TEST_F(RewriteInPlace, OnBtrfsAFileLongerThanTheRoomAvailableIsNeverBegun) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may mount a file system of its own";
    const std::string image = Path("btrfs.img"), folder = Path("btrfs");
    if (!MadeBtrfs(image)) GTEST_SKIP() << "mkfs.btrfs makes no file system here (no btrfs-progs)";
    fixture::MakeFolder(folder);
    const std::string path = fixture::Join(folder, "file");
    auto runTheJob = [&] {
        if (!MountedBtrfs(image, folder)) return fixture::NotPossibleHere;
        const Bytes plain = fixture::RandomBytes(FileLength, 7);
        fixture::WriteBytes(path, plain);
        if (!FilledUpTo(folder, FileLength / 2)) return 10;
        const std::uint64_t available = Available(folder);
        if (available == 0 || available >= FileLength) return 11;
        JobPause begun({JobPause::Place::BeforeWindow}, [](std::uint64_t) {});
        if (RunPlannedJob({path}, Password) != "done\n\nno room: 1:\n" + path) return 1;
        if (begun.Reached()) return 2;
        return fixture::ReadBytes(path) == plain ? 0 : 3;
    };
    const int result = fixture::RunInProcessOfItsOwn(runTheJob);
    if (result == fixture::NotPossibleHere) GTEST_SKIP() << "a btrfs loop device cannot be mounted";
    EXPECT_EQ(result, 0) << "1: the job was told wrong, 2: the file was begun, 3: it was changed, "
                            "10: the file system could not be filled, 11: not to the room wanted";
}

}  // namespace
