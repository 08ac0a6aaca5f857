// What only POSIX systems have: devices, FIFOs and sockets named as the target, trees deeper
// than a path may be, files that may be written but not read, and callers that run a job on a
// thread whose stack they sized themselves.

#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "engine/passes/encode_job.h"
#include "job_fixture.h"
#include "platform/exclusive_file.h"
#include "platform/path_limits.h"

namespace {

using fixture::Bytes;
using fixture::Join;

void MakeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(listening);  // the socket file stays
}

// Tells whether anything opened the entry a path names, from now on.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path) {
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ >= 0) inotify_add_watch(inotify_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (inotify_ >= 0) close(inotify_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool SawAnOpen() const {
        alignas(inotify_event) char events[4096];
        return inotify_ >= 0 && read(inotify_, events, sizeof events) > 0;
    }

  private:
    int inotify_ = -1;
};

// Linux 7.2 on: an open that takes regular files only.
bool OpensOnlyRegularFiles() {
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | (std::uint64_t{1} << 32);
    const long fd = syscall(SYS_openat2, AT_FDCWD, "/proc/self/exe", &how, sizeof how);
    if (fd >= 0) close(static_cast<int>(fd));
    return fd >= 0;
}

bool OpenInThisProcess(const std::string& path) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
    }
    return false;
}

using SpecialTargetTest = fixture::JobFixture;

// Opening a FIFO waits for a writer and opening a device can have effects, so neither is
// opened; but a job that did nothing to the one thing the user named must say so.
TEST_F(SpecialTargetTest, ADeviceFifoOrSocketNamedAsTheTargetIsNeverOpenedAndToldSkipped) {
    struct Case {
        const char* name;
        std::string (*make)(const std::string& folder);
        bool watchable;  // opens elsewhere on the machine would not be this job's
    };
    const Case cases[] = {
        {"a FIFO",
         [](const std::string& folder) {
             fixture::MakeFifo(Join(folder, "fifo"));
             return Join(folder, "fifo");
         },
         true},
        {"a socket",
         [](const std::string& folder) {
             MakeSocket(Join(folder, "socket"));
             return Join(folder, "socket");
         },
         true},
        {"a link to a FIFO",
         [](const std::string& folder) {
             fixture::MakeFifo(Join(folder, "fifo"));
             fixture::MakeSymbolicLink(Join(folder, "fifo"), Join(folder, "link"));
             return Join(folder, "link");
         },
         true},
        {"a device", [](const std::string&) { return std::string("/dev/null"); }, false},
    };
    Key = "\x5E\xA7";
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Path("case" + std::to_string(++number));
        fixture::MakeFolder(folder);
        const std::string target = c.make(folder);
        // Beside it, to show that nothing around the target is taken instead.
        const Bytes plain = fixture::RandomBytes(2000, 1);
        fixture::WriteBytes(Join(folder, "beside"), plain);
        OpenWatch watch(target);
        Target(target);

        EXPECT_EQ(MeasureTarget(), 0u);
        ForgetLeftUndone();
        TransformTarget();

        EXPECT_EQ(std::string(TargetPath), target);
        EXPECT_EQ(Undone.skipped.count, 1u);
        EXPECT_STREQ(Undone.skipped.paths[0], target.c_str());
        EXPECT_NE(CompletionText().find(target), std::string::npos) << CompletionText();
        if (c.watchable) {
            EXPECT_FALSE(watch.SawAnOpen());
        }
        EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(Join(folder, "beside")), plain));
    }
}

// A FIFO put in the place of a file after the walk listed it is never opened: opening it would
// let in a program that waits on its other end. Both files are listed by the folder's first read,
// before either is opened; the first one's first step puts the FIFO in place of the other.
TEST_F(SpecialTargetTest, AFifoSwappedInAfterTheListingIsNeverOpened) {
    if (!OpensOnlyRegularFiles()) {
        GTEST_SKIP() << "this kernel has no open for regular files only: the FIFO is opened "
                        "without waiting and closed at once";
    }
    const std::string folder = Path("folder");
    fixture::MakeFolder(folder);
    const std::string names[] = {Join(folder, "a"), Join(folder, "b")};
    for (const std::string& name : names) fixture::WriteBytes(name, fixture::RandomBytes(3000, 1));
    const std::string fifo = Path("fifo");
    fixture::MakeFifo(fifo);
    OpenWatch watch(fifo);
    std::string swapped;
    display.onStepProgress = [&](int) {
        if (!swapped.empty()) return;
        const std::string& other = OpenInThisProcess(names[0]) ? names[1] : names[0];
        ASSERT_EQ(rename(fifo.c_str(), other.c_str()), 0);
        swapped = other;
    };
    settings.fileWorkers = 1;
    Key = "\x5C";
    TargetFolder(folder);

    MeasureTarget();
    TransformTarget();

    ASSERT_FALSE(swapped.empty());
    EXPECT_FALSE(watch.SawAnOpen()) << "the FIFO was opened";
    EXPECT_EQ(Undone.skipped.count, 1u);
}

bool DescriptorsForEveryLevel() {
    rlimit descriptors{};
    getrlimit(RLIMIT_NOFILE, &descriptors);
    return descriptors.rlim_max >= platform::PathCapacity / 2 + 64;
}

using UnlistedFolderTest = fixture::JobFixture;

// 4,000 levels, made beside each folder (mkdirat, openat), as no path can reach the deepest: the
// walk goes down as far as a path may be, and names the first folder it could not enter, whose
// path is past the limit, as too deep. Nothing below it is touched; the file above it is done.
TEST_F(UnlistedFolderTest, ATreeDeeperThanAPathMayBeIsNamedWhereItGoesTooDeep) {
    if (!DescriptorsForEveryLevel()) {
        GTEST_SKIP() << "the hard limit of open descriptors is below a folder per level";
    }
    display.recordSteps = false;
    const std::string base = Path("deep");
    fixture::MakeFolder(base);
    std::vector<std::string> parts(4000, "a");
    parts.push_back("bottom");
    const Bytes bottom = fixture::RandomBytes(100, 1);
    fixture::WriteDeepFile(base, parts, bottom);
    const Bytes near = fixture::RandomBytes(200, 2);
    fixture::WriteBytes(Join(base, "near"), near);
    // The first folder whose pattern, its separator and "*.*", would not fit.
    std::string tooDeep = base;
    while (tooDeep.size() + 4 < platform::PathCapacity) tooDeep = Join(tooDeep, "a");
    Key = "\x6B\x13";
    TargetFolder(base);

    EXPECT_EQ(MeasureTarget(), 200u);
    TransformTarget();

    ASSERT_EQ(Undone.unlisted.count, 1u);
    EXPECT_EQ(std::string(Undone.unlisted.paths[0]), tooDeep);
    EXPECT_EQ(Undone.unlisted.why[0], platform::Unlisted::TooDeep);
    EXPECT_NE(CompletionText(fixture::TestWords).find("unlisted: 1:\n" + tooDeep + " (too deep)"),
              std::string::npos);
    EXPECT_TRUE(
        fixture::SameBytes(fixture::ReadBytes(Join(base, "near")), fixture::Encoded(near, Key)));
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadDeepFile(base, parts), bottom));
}

// The transform reads what it writes: a file the user may write but not read is left alone and
// told as not readable, never as read-only. Root reads every file, so where the test runs as
// root the job runs as a user of no rights, who makes the file.
TEST_F(UnlistedFolderTest, AFileThatMayBeWrittenButNotReadIsToldAsNotReadable) {
    const std::string folder = Path("docs");
    fixture::MakeFolder(folder);
    const std::string writeOnly = Join(folder, "write-only");
    const Bytes plain = fixture::RandomBytes(300, 3);
    Key = "\x2E";
    auto runTheJob = [&] {
        fixture::WriteBytes(writeOnly, plain);
        if (chmod(writeOnly.c_str(), 0200) != 0) return 1;
        platform::ExclusiveFile file;
        if (file.Open(writeOnly.c_str(), platform::LinkPolicy::Follow) !=
            platform::Refusal::NotReadable) {
            return 2;
        }
        TargetFolder(folder);
        MeasureTarget();
        TransformTarget();
        const std::string text = CompletionText(fixture::TestWords);
        if (Undone.notReadable.count != 1 || Undone.skipped.count != 0 ||
            text != std::string("done\n\nnot readable: 1:\n") + writeOnly) {
            return 3;
        }
        chmod(writeOnly.c_str(), 0600);
        return fixture::ReadBytes(writeOnly) == plain ? 0 : 4;
    };
    int result = -1;
    if (getuid() == 0) {
        result = fixture::RunAsAnotherUser(temp.Path(), runTheJob);
        if (result == fixture::NotPossibleHere) GTEST_SKIP() << "root cannot become another user";
    } else {
        result = runTheJob();
    }
    EXPECT_EQ(result, 0) << "1: no write-only file, 2: the open did not refuse it as not readable, "
                            "3: not told as not readable, 4: changed";
}

// A program that embeds the engine may start a job on a thread of its own with a smaller stack
// than the program's worker has: the walk must take little stack per folder level.
constexpr std::size_t CallersStack = 2 * 1024 * 1024;

void* RunJob(void*) {
    EncodeThreadProc(nullptr);
    return nullptr;
}

// The deepest tree TargetPath allows, a folder level per two characters, encoded by a job on a
// thread with the caller's stack. 0 when the file at the bottom was encoded.
int EncodeTheDeepestTreeOnTheCallersThread(const std::string& base) {
    const std::string pattern = fixture::FolderPattern(base);
    const std::size_t levels = (platform::PathCapacity - 1 - pattern.size()) / 2;
    std::vector<std::string> parts(levels, "d");
    parts.push_back("f");
    const Bytes plain = fixture::RandomBytes(3000, 2);
    fixture::WriteDeepFile(base, parts, plain);
    std::memcpy(TargetPath, pattern.c_str(), pattern.size() + 1);
    Key = "\x3D\xC8";

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, CallersStack);
    pthread_t thread{};
    if (pthread_create(&thread, &attributes, RunJob, nullptr) != 0) return 1;
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    return fixture::ReadDeepFile(base, parts) == fixture::Encoded(plain, Key) ? 0 : 2;
}

using CallersThreadTest = fixture::JobFixture;

TEST_F(CallersThreadTest, TheDeepestTreeIsWalkedOnATwoMebibyteStack) {
    if (!DescriptorsForEveryLevel()) {
        GTEST_SKIP() << "the hard limit of open descriptors is below a folder per level";
    }
    display.recordSteps = false;
    const std::string base = Path("deep");
    fixture::MakeFolder(base);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(EncodeTheDeepestTreeOnTheCallersThread(base)),
                ::testing::ExitedWithCode(0), "")
        << "1: no thread, 2: the deepest file not encoded; a crash: the stack ran out";
}

}  // namespace
