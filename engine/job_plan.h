#pragma once

// Every rule that decides whether a job may start and what it may touch, decided here once for
// every front end: a job starts only from a plan, and a front end only shows a refusal.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_lock.h"
#include "platform/path_attributes.h"

struct PlanRefusal {
    enum class Why {
        None,
        // The path names nothing.
        NoSuchPath,
        // The path, or a name in it, is longer than the system takes, or the path is too long
        // to be walked.
        NameTooLong,
        // A job there would walk every file system of the machine, which no user means by one
        // path.
        FileSystemRoot,
        // Given twice, or inside another path given, under any name: its files would be
        // transformed twice, which restores them.
        SamePlaceTwice,
        // The job would encode its own password, and the next run would take the encoded bytes
        // for the password.
        PasswordFileInside,
        // Another job works in that folder, or in one that holds it.
        HeldByAnotherJob,
        // On a file system the kernel makes up (proc, sysfs and the like), whose writes are
        // commands.
        PseudoFileSystem,
        KeyLength,
        KeyCharacter,
    };
    Why why = Why::None;
    // The path as it was given; for KeyCharacter, the character refused as it was given.
    std::string what;
    // For NoSuchPath and NameTooLong: the system's reason (errno, or GetLastError()); 0 when
    // there is none.
    int systemError = 0;
};

// What a job may walk and with which key, and the folders it holds against other jobs from
// the moment it was planned until it ends. Moved, never copied.
class JobPlan {
  public:
    JobPlan() = default;
    JobPlan(JobPlan&& other) noexcept;
    JobPlan& operator=(JobPlan&& other) noexcept;
    JobPlan(const JobPlan&) = delete;
    JobPlan& operator=(const JobPlan&) = delete;
    ~JobPlan();

    // For each path, what TargetPath holds for it: a file's path or a folder's pattern.
    const std::vector<std::string>& Targets() const { return targets; }
    // What each of them named when the plan opened it: the walk starts from these.
    const std::vector<platform::HeldTarget>& HeldTargets() const { return held; }
    // The password file's identity, all zero when there is none.
    const platform::NodeIdentity& PasswordFile() const { return passwordFile; }
    // The key's bytes; empty until a key is added.
    const std::string& Key() const { return key; }
    void ReleaseHolds();

  private:
    friend struct PlanMaker;
    std::vector<std::string> targets;
    std::vector<platform::HeldTarget> held;
    platform::NodeIdentity passwordFile;
    std::string key;
    std::vector<platform::FolderLock> holds;
};

struct PlannedTargets {
    JobPlan plan;
    PlanRefusal refusal;
    bool Refused() const { return refusal.why != PlanRefusal::Why::None; }
};

// The paths as given (UTF-8; one trailing separator is dropped) and, where the password is read
// from a file, that file's path. Refused at the first path that breaks a rule.
PlannedTargets PlanTargets(const std::vector<std::string>& paths,
                           const std::string* passwordFile = nullptr);

// The password as given (UTF-8): 1 to 8 characters, each with a Windows-1251 byte, no control
// characters. A refused one leaves the plan without a key.
PlanRefusal AddKey(JobPlan& plan, std::string_view password);

// Both steps, for a front end that has the password before it looks at the paths.
PlannedTargets PlanJob(const std::vector<std::string>& paths, std::string_view password,
                       const std::string* passwordFile = nullptr);
