#include "engine/job_plan.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/key_rule.h"
#include "platform/enumeration.h"
#include "platform/path_attributes.h"
#include "platform/path_limits.h"

namespace {

using Why = PlanRefusal::Why;

// A path as the plan opened it: every check is made on what was opened.
struct Examined {
    std::string path;
    platform::HeldTarget held;
    std::vector<platform::ContainingFolder> containing;
};

// "C:\" so becomes the drive C:, and "\" alone names nothing.
std::string WithoutTrailingSeparator(std::string path) {
    // One separator only: "/a//" becomes "/a/".
    if (!path.empty() && path.back() == platform::PathSeparator) path.pop_back();
    return path;
}

bool Holds(const Examined& outer, const platform::NodeIdentity& inner,
           const std::vector<platform::ContainingFolder>& innerContaining) {
    if (outer.held.attributes.identity == inner) return true;
    return outer.held.attributes.isDirectory &&
           std::any_of(innerContaining.begin(), innerContaining.end(),
                       [&](const platform::ContainingFolder& folder) {
                           return folder.identity == outer.held.attributes.identity;
                       });
}

bool Overlap(const Examined& a, const Examined& b) {
    return Holds(a, b.held.attributes.identity, b.containing) ||
           Holds(b, a.held.attributes.identity, a.containing);
}

std::optional<PlanRefusal> RefusalOfPath(const Examined& examined, const std::string& given) {
    if (!examined.held.attributes.exists) {
        const Why why = examined.held.attributes.nameTooLong ? Why::NameTooLong : Why::NoSuchPath;
        return PlanRefusal{why, given, examined.held.attributes.systemError};
    }
    if (examined.held.attributes.isFileSystemRoot) return PlanRefusal{Why::FileSystemRoot, given};
    if (examined.held.attributes.onPseudoFileSystem)
        return PlanRefusal{Why::PseudoFileSystem, given};
    return std::nullopt;
}

std::string TargetOf(const Examined& examined) {
    std::string target = examined.path;
    if (examined.held.attributes.isDirectory) target += platform::FolderSuffix;
    return target;
}

bool PasswordFileInside(const platform::HeldTarget& file, const std::vector<Examined>& targets) {
    if (!file.attributes.exists) return false;
    const auto containing = platform::ContainingFolders(file);
    return std::any_of(targets.begin(), targets.end(), [&](const Examined& target) {
        return Holds(target, file.attributes.identity, containing);
    });
}

Examined Examine(const std::string& given) {
    Examined examined;
    examined.path = WithoutTrailingSeparator(given);
    // As given, too: on Windows "\\" would lose a separator and become the drive's root.
    examined.held = platform::HoldTarget(given.c_str());
    if (!examined.held.attributes.isFileSystemRoot && examined.path != given) {
        examined.held = platform::HoldTarget(examined.path.c_str());
    }
    return examined;
}

}  // namespace

struct PlanMaker {
    // A job holds the folders it walks for itself and every folder above its targets shared, for
    // as long as it runs: of two jobs whose paths lie one inside the other, the one that comes
    // second finds a hold it cannot share, however their passes interleave.
    static std::optional<PlanRefusal> Hold(JobPlan& plan, const std::vector<Examined>& targets) {
        for (const Examined& target : targets) {
            if (target.held.attributes.isDirectory &&
                !Take(plan, target.held, platform::FolderHold::Exclusive)) {
                return PlanRefusal{Why::HeldByAnotherJob, target.path};
            }
            for (const platform::ContainingFolder& folder : target.containing) {
                if (!Take(plan, folder.folder, platform::FolderHold::Shared)) {
                    return PlanRefusal{Why::HeldByAnotherJob, target.path};
                }
            }
        }
        return std::nullopt;
    }

    static bool Take(JobPlan& plan, const platform::HeldTarget& folder, platform::FolderHold hold) {
        const platform::FolderLockResult held = platform::LockFolder(folder, hold);
        if (held.lock != platform::NoFolderLock) plan.holds.push_back(held.lock);
        return !held.heldByAnotherJob;
    }

    static PlannedTargets Plan(const std::vector<std::string>& paths,
                               const std::string* passwordFile) {
        PlannedTargets planned;
        std::vector<Examined> examined;
        for (const std::string& given : paths) {
            Examined next = Examine(given);
            if (auto refusal = RefusalOfPath(next, given)) return {{}, *refusal};
            next.containing = platform::ContainingFolders(next.held);
            for (const Examined& earlier : examined) {
                if (Overlap(earlier, next)) return {{}, {Why::SamePlaceTwice, given}};
            }
            planned.plan.targets.push_back(TargetOf(next));
            // The walk never builds a path longer than this; one that starts longer names
            // nothing it could reach. A file named "*.*" given alone would read as its folder's
            // pattern.
            const std::string& target = planned.plan.targets.back();
            if (target.size() >= platform::PathCapacity) return {{}, {Why::NameTooLong, given}};
            if (!next.held.attributes.isDirectory && platform::IsFolderPattern(target)) {
                return {{}, {Why::NoSuchPath, given}};
            }
            examined.push_back(std::move(next));
        }
        if (passwordFile != nullptr) {
            const platform::HeldTarget file = platform::HoldTarget(passwordFile->c_str());
            if (PasswordFileInside(file, examined)) {
                return {{}, {Why::PasswordFileInside, *passwordFile}};
            }
            planned.plan.passwordFile = file.attributes.identity;
        }
        if (auto refusal = Hold(planned.plan, examined)) return {{}, *refusal};
        for (Examined& target : examined) planned.plan.held.push_back(std::move(target.held));
        return planned;
    }

    // An empty refusal, with Why::None, means the key was accepted; otherwise plan.key is left as
    // it was.
    static PlanRefusal AddKey(JobPlan& plan, std::string_view password) {
        const KeyCheck check = CheckKey(password);
        switch (check.problem) {
            case KeyCheck::Problem::None:
                plan.key = check.key;
                return {};
            case KeyCheck::Problem::WrongLength:
                return {Why::KeyLength, {}};
            case KeyCheck::Problem::CharacterRefused:
                return {Why::KeyCharacter, check.refused};
        }
        return {Why::KeyLength, {}};
    }
};

JobPlan::JobPlan(JobPlan&& other) noexcept
    : targets(std::move(other.targets)),
      held(std::move(other.held)),
      passwordFile(other.passwordFile),
      key(std::move(other.key)),
      holds(std::move(other.holds)) {
    other.holds.clear();
    other.held.clear();
}

JobPlan& JobPlan::operator=(JobPlan&& other) noexcept {
    if (this != &other) {
        ReleaseHolds();
        targets = std::move(other.targets);
        held = std::move(other.held);
        passwordFile = other.passwordFile;
        key = std::move(other.key);
        holds = std::move(other.holds);
        other.holds.clear();
        other.held.clear();
    }
    return *this;
}

JobPlan::~JobPlan() {
    ReleaseHolds();
}

void JobPlan::ReleaseHolds() {
    for (platform::FolderLock lock : holds) platform::UnlockFolder(lock);
    holds.clear();
    held.clear();
}

PlannedTargets PlanTargets(const std::vector<std::string>& paths, const std::string* passwordFile) {
    return PlanMaker::Plan(paths, passwordFile);
}

PlanRefusal AddKey(JobPlan& plan, std::string_view password) {
    return PlanMaker::AddKey(plan, password);
}

PlannedTargets PlanJob(const std::vector<std::string>& paths, std::string_view password,
                       const std::string* passwordFile) {
    // Paths go first, so a bad path is reported even when the password is bad too.
    PlannedTargets planned = PlanTargets(paths, passwordFile);
    if (planned.Refused()) return planned;
    planned.refusal = AddKey(planned.plan, password);
    // The folders are locked by now; assigning an empty plan frees them at once, not only when the
    // caller drops the result.
    if (planned.Refused()) planned.plan = JobPlan();
    return planned;
}
