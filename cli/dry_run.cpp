/*
 * Prints a line for each file looked at and counts those to change apart from those to leave
 * alone. Begin chooses the texts and zeroes the counts, so it has to come before the threads that
 * call ListFile. The counts are read back under the same mutex that the listing takes.
 */
#include "cli/dry_run.h"

#include <mutex>
#include <string>

#include "cli/console.h"
#include "engine/shown_name.h"

namespace dry_run {
namespace {

const CliTexts* Texts = &EnglishTexts;
std::mutex ListingGuard;
std::uint32_t ToChange = 0;
std::uint32_t ToLeaveAlone = 0;

}  // namespace

void Begin(const CliTexts& texts) {
    std::lock_guard guard(ListingGuard);
    Texts = &texts;
    ToChange = ToLeaveAlone = 0;
}

void ListFile(const char* path, platform::Refusal why, std::uint64_t) {
    auto reason = static_cast<std::size_t>(why);
    // A reason beyond the table takes the table's last text.
    if (reason >= std::size(Texts->wouldLeaveAlone)) reason = std::size(Texts->wouldLeaveAlone) - 1;
    std::string line = Texts->wouldLeaveAlone[reason];
    line += ShownName(path);
    line += '\n';
    // Lines from several threads must not interleave.
    std::lock_guard guard(ListingGuard);
    ++(why == platform::Refusal::None ? ToChange : ToLeaveAlone);
    console::WriteOut(line);
}

std::uint32_t FilesToChange() {
    std::lock_guard guard(ListingGuard);
    return ToChange;
}

std::uint32_t FilesToLeaveAlone() {
    std::lock_guard guard(ListingGuard);
    return ToLeaveAlone;
}

}  // namespace dry_run
