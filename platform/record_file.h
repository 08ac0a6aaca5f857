#pragma once

// The files that hold the record of files in work, in the user's own state folder, private to
// the user: $XDG_STATE_HOME/vespra (~/.local/state/vespra) on POSIX, %LOCALAPPDATA%\Vespra on
// Windows. A record is held by the process that writes or recovers it, for as long as it has it
// open, and a process's death lets go of it: so a record is told as one of a running job.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Why a record could not be made, in the folder it was to be in (empty where there is none).
struct RecordFailure {
    enum class Why {
        None,
        // No folder is named: HOME and XDG_STATE_HOME unset (LOCALAPPDATA on Windows).
        NoStateFolder,
        // Not a folder of the user's own: a link, another user's, or no folder at all.
        NotPrivate,
        // The file system has not the room the record takes.
        NoRoom,
        // Any other reason the system gives (a read-only file system, a folder not writable).
        SystemError,
    };
    Why why = Why::None;
    std::string folder;
    int systemError = 0;  // errno, or GetLastError()
    bool Failed() const { return why != Why::None; }
};

// Empty when there is no such folder and it cannot be made; failure, where given, tells why.
std::string RecordFolder(bool create, RecordFailure* failure = nullptr);

// The system's own words for an error number that RecordFailure holds.
std::string SystemErrorText(int systemError);

class RecordFile {
  public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile() { LetGo(); }

    // A new record of bytes zeros, named after this process and the devices given (see
    // NewRecordName), held and mapped shared for reading and writing. Every byte of it has its
    // room on the disk before it is mapped, so that no write through the mapping can fail.
    RecordFailure Create(std::size_t bytes, const std::vector<std::uint64_t>& devices = {});
    // Made bytes long, its room taken first; the bytes it had stay where they were in memory,
    // and those added are at At(offset). False, with the record as it was, where there is not
    // the room.
    bool Grow(std::size_t bytes);
    // Named after these devices as well as its own; false, with its name as it was, where the
    // system refuses.
    bool NameDevices(const std::vector<std::uint64_t>& devices);
    enum class Opened { Yes, HeldByRunningJob, Gone, Unreadable };
    // A record left by a job whose process is gone, or that kept files partly done: held and
    // mapped shared for reading and writing.
    Opened OpenLeft(const std::string& path);
    // Any record as it stands, that of a running job too, mapped for reading only and not held
    // against recoveries: on Windows, where a running job shares its record with no one, that
    // one is told as HeldByRunningJob and not read.
    Opened Read(const std::string& path, bool& heldByRunningJob);

    unsigned char* Bytes() const { return bytes_; }
    std::size_t Size() const { return size_; }
    // Where the bytes at offset are mapped, for count bytes from there: in the first mapping, or
    // in the one a growth added them in.
    unsigned char* At(std::size_t offset, std::size_t count) const;
    const std::string& Path() const { return path_; }

    // Puts out what was changed through the mapping, as a recovery does before it ends.
    void Flush();
    // Removes the record, then lets go of it.
    void Remove();
    // Unmaps and lets go of the record, which stays.
    void LetGo();

  private:
    // Keeps the record open on handle mapped; false, with it closed, where it cannot be mapped.
    bool Keep(std::intptr_t handle, const std::string& path, bool writable);

    // The bytes from offset of a growth, mapped as they were added, the first mapping aside.
    struct Added {
        std::size_t offset = 0;
        std::size_t size = 0;
        unsigned char* bytes = nullptr;  // at offset
        void* view = nullptr;            // as the system mapped it, from a page before offset
        std::size_t viewSize = 0;
        std::intptr_t mapping = -1;  // Windows' mapping object
    };

    std::string path_;
    unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t firstSize_ = 0;
    std::intptr_t handle_ = -1;
    std::intptr_t mapping_ = -1;  // Windows' mapping object
    std::vector<Added> added_;
};

// The paths of the records in the state folder, in no particular order.
std::vector<std::string> RecordPaths();

// A record's name, made and read in record_name.cpp for both back ends:
// "<process>-<random>+<device>+<device>.record", the devices (hexadecimal) those of every file
// the record has ever named, so that a job looks only into the records of the devices its files
// are on; "<process>-<random>.record", the name of the first version's records, names none and
// so may hold files of any device. A new one for this process; the same with other devices;
// whether a name found in the folder is one; whether the record at path is named after this
// process; and whether its name says it may hold files of the device.
std::string NewRecordName(const std::vector<std::uint64_t>& devices);
std::string NameWithDevices(const std::string& name, const std::vector<std::uint64_t>& devices);
bool IsRecordName(const std::string& name);
bool NamedAfterThisProcess(const std::string& path);
bool MayHoldDevice(const std::string& path, std::uint64_t device);

// The absolute form of a path, UTF-8, as a record names a file for a later process, which may
// start in another folder. The second form is given the working folder, as WorkingFolder told
// it, so that a job asks for it once rather than once per file.
std::string AbsolutePath(const char* path);
std::string AbsolutePath(const char* path, const std::string& workingFolder);
std::string WorkingFolder();

// This process's id, as a record's header names its job's.
std::uint64_t ThisProcessId();

}  // namespace platform
