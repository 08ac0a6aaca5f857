#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace platform {

// Whether a symbolic link as the last part of a path may be opened through.
enum class LinkPolicy { Follow, Refuse };

// Tells whether a file has other names and, for such a file only, which file it is: device and
// index may be left 0 when links is 1, since only files with several names are compared.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint32_t links = 1;
    // Whether it tells which file it is: not so on Windows for a file with one name.
    bool Known() const { return device != 0 || index != 0; }
};

// Why a file was not opened. NotReadable is a file the user may write but not read, which the
// transform must do both of. CannotKeepCapabilities is a program with capabilities of its own,
// which any write takes from it and this user may not give back. OpenHere is no refusal to tell
// anyone: another thread of this process has the same file open under another of its names,
// and handles it.
enum class Refusal {
    None,
    InUse,
    ReadOnly,
    NotReadable,
    NotYours,
    NoRoom,
    Unreachable,
    CannotKeepCapabilities,
    OpenHere
};

namespace file_window {
// What the threads that transform ranges of one file share: whether its transform has ended
// early on any of them (a failure, or another program asking for the file), which ends it on
// all, and how many bytes they have got through between them.
struct Shared {
    std::atomic<bool> endedEarly{false};
    // A write failed because the disk, or the process's limit, gave no more room: the file is
    // then told as one without room rather than as one in use or out of reach.
    std::atomic<bool> outOfRoom{false};
    std::atomic<std::uint64_t> done{0};
    // The system let another program into the file, the time it gives a lease holder having run
    // out: nothing more is written to it, and nothing given back, which would overwrite what that
    // program writes. The file is left partly done, for a recovery.
    std::atomic<bool> letIn{false};
};
}  // namespace file_window

// An existing regular file opened for reading and writing, with no one else allowed to write
// it meanwhile, for as long as the object has it open. Reads never go past the length the file
// had at the open, and writes never past its current end. The thread that opened it reads and
// writes it through the block calls below; other threads may join it to transform ranges of it.
class ExclusiveFile {
  public:
    ExclusiveFile() = default;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ~ExclusiveFile() {
        if (IsOpen()) Close();
    }

    // Refused when the path names nothing, something other than a regular file, a link the
    // policy refuses, a file without any write permission, a file locked or held open
    // elsewhere, one that is not the user's where that keeps it from being had alone, or one
    // whose writes could be seen not to fit: longer than the process may write, or needing more
    // space than is free. A thread has at most one file open at a time.
    Refusal Open(const char* path, LinkPolicy links);
    bool IsOpen() const { return state.handle != Closed; }

    // Its whole length, as at the open.
    std::uint64_t Length() const { return state.length; }
    FileIdentity Identity() const { return state.identity; }

    // Another thread transforms ranges of the file through a window of its own: it joins with
    // no file of its own open, and leaves before the opening thread closes the file. A failure
    // or a request from another program on any of them ends the transform on all.
    void Join();
    void Leave();

    // For a transform not made through the block calls, such as one through a mapping: whether
    // another program has asked for the file and the transform is to end, so that what it wrote is
    // given back, as the block calls end it themselves. Otherwise the file is finished, under
    // locks.
    bool EndsForAskingProgram();
    // Adds bytes to what the file's threads have got through.
    void Counted(std::uint64_t bytes) {
        state.shared.done.fetch_add(bytes, std::memory_order_relaxed);
    }

    // Puts out whatever is still pending and closes the file. True when the system let another
    // program into it before it was closed, because the time it gives a lease holder ran out.
    bool Close();

    // What the back end keeps of the open file; for the back ends alone.
    static constexpr std::intptr_t Closed = -1;
    struct State {
        std::intptr_t handle = Closed;
        std::uint64_t length = 0;  // as at the open: it bounds the transform
        FileIdentity identity;
        bool leased = false;
        bool locked = false;
        // Lease-break notices counted before the lease was taken, or when last looked into.
        std::uint64_t breaksSeen = 0;
        bool askedFor = false;  // another program has asked for this file
        bool answered = false;  // and been answered: finished for it, or given back
        bool claimed = false;   // it has several names: see files_open_here.h
        // What the lease tells after the open may be looked into from any of the file's threads.
        std::mutex guard;
        file_window::Shared shared;
    };
    State state;
};

// The program the system let into the file, where the system tells: process 0 where it does not.
struct OtherProgram {
    std::uint64_t process = 0;
    std::string name;
};
OtherProgram ProgramLetIn(const ExclusiveFile& file);

// What a look at a file met inside a folder tells without opening it, in one call beside the
// folder's listing: why the open would refuse it, as far as a look can tell (not a file in use
// elsewhere, nor one whose lease is not the user's to take), and its length and identity.
// Unknown where the back end cannot look so: the open is the way to know.
struct FileLook {
    bool known = false;
    Refusal refusal = Refusal::None;
    std::uint64_t length = 0;
    FileIdentity identity;
};
FileLook LookBeside(const char* path);

// Looks up again, for the opens that follow, what the process may write and where; called as a
// pass starts, since limits and file systems may have changed since the last.
void ForgetWriteLimits();

// False when the system would have to read more than a little of the file from the disk,
// told without reading any of it; true also where it cannot tell.
bool LooksCached(const ExclusiveFile& file);

// The block calls act on the file the calling thread has open, or has joined.
//
// Reads up to count bytes at the current position and moves past them. The bytes are the
// thread's window over the file, valid until the next call: changed in place, they must be
// written back with WriteBlock before the next read. Empty at the end of the file, after a
// failure, and ever after a write has failed.
std::span<unsigned char> ReadBlock(std::uint32_t count);

// Moves the current position back by count bytes, at any offset.
void MoveBack(std::uint32_t count);

// Overwrites the bytes at the current position with these and moves past them; bytes that
// ReadBlock gave, written back where they were read, are not copied. A failure is not
// reported here; it ends the reading instead (see ReadBlock).
void WriteBlock(std::span<const unsigned char> bytes);

// Puts out whatever is still pending; false when the transform has ended early, now or before.
bool PutOut();

// After the transform ended early: starts the file over from its first byte, so that the part
// written can be transformed once more and so given back. Reads then end where that part ends;
// bytes changed but not yet put out are dropped. False when nothing was written.
bool StartGivingBack();

// Reads and writes of this thread's file from start on, reads ending at end; then ReadBlock,
// MoveBack, WriteBlock and PutOut as for a whole file.
void StartRange(std::uint64_t start, std::uint64_t end);
// Where the writes of the current range have reached: from its start to here it is changed.
std::uint64_t RangeWrittenEnd();
// After the transform of ranges ended early: this thread transforms start to end once more,
// which was written, to give it back.
void StartGivingBack(std::uint64_t start, std::uint64_t end);

// Frees the buffer this thread's files were read through. A thread that opened files calls it
// as it ends, with no file open.
void ReleaseThreadsWindow();

}  // namespace platform
