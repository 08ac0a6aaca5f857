// Links that Wine shows as plain files: a link of the Linux file system to a file. Windows
// shows its own links as reparse points, which the walk leaves alone anyway.

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/job.h"
#include "job_fixture.h"

namespace {

using fixture::Bytes;
using fixture::Join;

using UnixFileName = char*(CDECL*)(const wchar_t*);

UnixFileName WinesUnixFileName() {
    return reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::string UnixPathOf(UnixFileName unixFileName, const std::string& path) {
    char* unix = unixFileName(fixture::SystemPath(path).wstring().c_str());
    if (unix == nullptr) throw std::runtime_error("no Linux path for " + path);
    std::string copy = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return copy;
}

// Wine makes no link itself, so the test asks Linux directly, as a Linux program beside the
// Windows one would.
long LinuxSymlink(const char* target, const char* link) {
#if defined(__x86_64__)
    long result = 0;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(88L), "D"(target), "S"(link)
                 : "rcx", "r11", "memory");
    return result;
#else
    (void)target;
    (void)link;
    return -1;
#endif
}

// A Linux link under Wine, a Windows one (a reparse point) elsewhere.
void MakeLink(const std::string& target, const std::string& link) {
    UnixFileName unixFileName = WinesUnixFileName();
    if (unixFileName == nullptr) return fixture::MakeSymbolicLink(target, link);
    const std::string unixTarget = UnixPathOf(unixFileName, target);
    const std::string unixLink = UnixPathOf(unixFileName, link);
    if (LinuxSymlink(unixTarget.c_str(), unixLink.c_str()) != 0) {
        throw fixture::NotPossible("Linux made no link " + unixLink);
    }
}

using LinkedFilesTest = fixture::JobFixture;

// Whatever the system shows it as, a link met inside the chosen folder is not followed: not to
// a file outside, which no walk may change, nor to one inside, which would be done twice and so
// left as it was.
TEST_F(LinkedFilesTest, ALinkInsideTheFolderIsNotFollowedHoweverTheSystemShowsIt) {
    // On one thread: on several, the open of a link that turns out to lead elsewhere holds the
    // file it leads to for a moment, and the thread that meets that file then leaves it alone
    // as in use (named, never half done), which this case does not look at.
    settings.fileWorkers = 1;
    const std::string inside = Path("inside");
    const std::string outside = Path("outside");
    // Paths longer than MAX_PATH too, whose final paths some systems cannot give.
    auto makeDeepIn = [](std::string folder) {
        for (char letter : {'a', 'b', 'c'}) {
            folder = Join(folder, std::string(110, letter));
            fixture::MakeFolder(folder);
        }
        return folder;
    };
    fixture::MakeFolder(inside);
    fixture::MakeFolder(outside);
    const std::string deepInside = makeDeepIn(inside);
    const std::string deepOutside = makeDeepIn(outside);
    struct File {
        std::string path;
        Bytes plain;
        bool encoded;
    };
    const File files[] = {{Join(inside, "ordinary"), fixture::RandomBytes(1500, 1), true},
                          {Join(outside, "file"), fixture::RandomBytes(2500, 2), false},
                          {Join(inside, "linked"), fixture::RandomBytes(700, 3), true},
                          {Join(deepOutside, "file"), fixture::RandomBytes(900, 4), false},
                          {Join(deepInside, "ordinary"), fixture::RandomBytes(600, 5), true}};
    for (const File& file : files) fixture::WriteBytes(file.path, file.plain);
    FIXTURE_OR_SKIP(MakeLink(files[1].path, Join(inside, "to outside")));
    FIXTURE_OR_SKIP(MakeLink(files[2].path, Join(inside, "to inside")));
    FIXTURE_OR_SKIP(MakeLink(files[3].path, Join(deepInside, "to outside")));
    Key = "\x6A\x1F\xC2";
    TargetFolder(inside);

    EXPECT_EQ(MeasureTarget(), 1500u + 700u + 600u);
    TransformTarget();

    for (const File& file : files) {
        const Bytes expected = file.encoded ? fixture::Encoded(file.plain, Key) : file.plain;
        EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(file.path), expected)) << file.path;
    }

    // The folder the user chose may itself be reached through a link: its files are then
    // still the ones inside it, and decoded as they were encoded.
    {
        SCOPED_TRACE("the folder chosen through a link to it");
        FIXTURE_OR_SKIP(MakeLink(inside, Path("via link")));
        TargetFolder(Path("via link"));
        EXPECT_EQ(MeasureTarget(), 1500u + 700u + 600u);
        TransformTarget();
        for (const File& file : files) {
            EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(file.path), file.plain)) << file.path;
        }
    }
    {
        SCOPED_TRACE("a folder chosen deeper than MAX_PATH");
        TargetFolder(deepInside);
        EXPECT_EQ(MeasureTarget(), 600u);
        TransformTarget();
        EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(files[4].path),
                                       fixture::Encoded(files[4].plain, Key)));
        EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(files[3].path), files[3].plain));
    }
}

}  // namespace
