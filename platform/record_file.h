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

// Empty when there is no such folder and it cannot be made.
std::string RecordFolder(bool create);

class RecordFile {
  public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile() { LetGo(); }

    // A new record of bytes zeros (taking no room until written), named after this process,
    // held and mapped shared for reading and writing. False when it cannot be made.
    bool Create(std::size_t bytes);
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

    std::string path_;
    unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::intptr_t handle_ = -1;
    std::intptr_t mapping_ = -1;  // Windows' mapping object
};

// The paths of the records in the state folder, in no particular order.
std::vector<std::string> RecordPaths();

// A record's name, "<process>-<random>.record", made and read in record_name.cpp for both back
// ends: a new one for this process; whether a name found in the folder is one; and whether the
// record at path is named after this process.
std::string NewRecordName();
bool IsRecordName(const std::string& name);
bool NamedAfterThisProcess(const std::string& path);

// The absolute form of a path, UTF-8, as a record names a file for a later process, which may
// start in another folder.
std::string AbsolutePath(const char* path);

// This process's id, as a record's header names its job's.
std::uint64_t ThisProcessId();

}  // namespace platform
