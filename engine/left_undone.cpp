/*
 * Keeps one shared tally of what a job could not do and turns it into the text shown at its end.
 * The Note functions add to the tally under UndoneGuard, and LeftUndoneText reads it under the
 * same guard. Each group of files keeps its first few paths with their regions, after which only
 * its count grows. For the text, AppendNames goes through the kept paths, AppendRegions adds what
 * is known of each, and the wording comes from the table passed in.
 */
#include "engine/left_undone.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/job.h"
#include "engine/shown_name.h"

LeftUndone Undone;

// The phrases carry their own spaces, since the code joining them adds none around the counts. The
// parenthesis opened by encodedRegions is closed in AppendRegions.
const CompletionWords RussianCompletionWords = {
    .finished = "Кодировка закончена!",
    .skipped = "Пропущено файлов: ",
    .skippedReasons = " (заняты другой программой, только для чтения или недоступны).",
    .noRoom = "Не хватило места для файлов: ",
    .unlisted = "Не удалось просмотреть папок: ",
    .partlyDone = "Обработано не до конца файлов: ",
    .openedElsewhere = "Открыто другой программой до конца обработки файлов: ",
    .andMore = "и ещё ",
    .leftByEarlierJob = "Оставлены частично обработанными прежним заданием (см. --recover): ",
    .encodedRegions = " (закодировано: ",
    .regionsOf = " из ",
    .openedBy = "; открыт программой ",
};

namespace {

// Files of a folder are handled on several threads, each of which may count here.
std::mutex UndoneGuard;
// Read without the guard, so it has to be set before the threads that note files start.
bool NotingInMeasuringPass = false;

// A job that measures and then transforms meets the same file in both passes; counting in the
// first as well would tell it twice.
bool Noting() {
    return MeasurePass == 0 || NotingInMeasuringPass;
}

void AppendLine(std::string& text, const char* what, std::uint32_t count, const char* after) {
    text += '\n';
    text += what;
    text += std::to_string(count);
    text += after;
}

// The caller holds UndoneGuard, and the path with its terminator must fit PathCapacity. The
// regions are stored even when empty, so that a slot used again after ForgetLeftUndone does not
// show those of an earlier file.
void Name(NamedFiles& files, const char* path, const EncodedRegions& regions = {}) {
    if (files.count < FilesNamed) {
        std::strcpy(files.paths[files.count], path);
        files.regions[files.count] = regions;
    }
    ++files.count;
}

// In the unit of the larger end, with a tenth where it is not whole: "157", "172.5".
std::string SizeIn(std::uint64_t bytes, std::uint64_t unit) {
    // Half a unit added before the division rounds to the nearest tenth. 180879360 bytes in MiB
    // give 1725 tenths, so "172.5"; 157 MiB give 1570, and the zero tenth is dropped.
    const std::uint64_t tenths = (bytes * 10 + unit / 2) / unit;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

// Picks the largest unit that fits at least once: 1023 stays in B, 1024 becomes 1 KiB. TiB is the
// last, so larger sizes just give larger numbers.
std::uint64_t UnitOf(std::uint64_t bytes, const char*& name) {
    constexpr const char* Names[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::uint64_t unit = 1;
    std::size_t at = 0;
    while (bytes >= unit * 1024 && at + 1 < std::size(Names)) {
        unit *= 1024;
        ++at;
    }
    name = Names[at];
    return unit;
}

void AppendSpan(std::string& text, std::uint64_t from, std::uint64_t to) {
    const char* name = nullptr;
    // Both ends share the unit of the upper one, so a small start can round away: 1 MiB to 1 GiB
    // reads "0-1 GiB".
    const std::uint64_t unit = UnitOf(to, name);
    text += SizeIn(from, unit) + "-" + SizeIn(to, unit) + " " + name;
}

void AppendProgram(std::string& text, const EncodedRegions& regions, const CompletionWords& words) {
    // Process 0 means the system named no program, so nothing is added.
    if (regions.letInProcess == 0) return;
    text += words.openedBy;
    text += ShownName(regions.letInProgram);
    text += " (" + std::to_string(regions.letInProcess) + ")";
}

void AppendRegions(std::string& text, const EncodedRegions& regions, const CompletionWords& words) {
    // With no spans known the program may still be, so it is told alone, without the file's
    // length.
    if (regions.count == 0) return AppendProgram(text, regions, words);
    text += words.encodedRegions;
    for (std::uint32_t i = 0; i < regions.count; ++i) {
        if (i > 0) text += ", ";
        AppendSpan(text, regions.spans[i].from, regions.spans[i].to);
    }
    if (regions.more) text += ", …";
    const char* name = nullptr;
    // The length chooses its own unit, so spans in MiB can stand before a total in GiB.
    const std::uint64_t unit = UnitOf(regions.length, name);
    text += words.regionsOf + SizeIn(regions.length, unit) + " " + name + ")";
    AppendProgram(text, regions, words);
}

void AppendNames(std::string& text, const NamedFiles& files, const CompletionWords& words) {
    // The count runs past the arrays, so it is capped before it serves as an index. With 12 files,
    // ten are named and the last line counts 2 more.
    const std::uint32_t named = std::min<std::uint32_t>(files.count, FilesNamed);
    for (std::uint32_t i = 0; i < named; ++i) {
        text += '\n';
        text += ShownName(files.paths[i]);
        AppendRegions(text, files.regions[i], words);
    }
    if (files.count > named) AppendLine(text, words.andMore, files.count - named, ".");
}

// The guard is held.
bool AnythingLeftUndoneGuarded() {
    // Kept apart from AnythingLeftUndone because LeftUndoneText already holds the guard, and a
    // std::mutex must not be locked twice by one thread.
    return Undone.skipped.count > 0 || Undone.noRoom.count > 0 || Undone.unlistedFolders > 0 ||
           Undone.partlyDone.count > 0 || Undone.openedElsewhere.count > 0 ||
           Undone.leftByEarlierJob.count > 0;
}

}  // namespace

bool AnythingLeftUndone() {
    std::lock_guard guard(UndoneGuard);
    return AnythingLeftUndoneGuarded();
}

void ForgetLeftUndone() {
    std::lock_guard guard(UndoneGuard);
    // Zeroing the counts is enough: the old paths stay in storage, but no slot is read until Name
    // has filled it again.
    Undone.skipped.count = Undone.noRoom.count = 0;
    Undone.partlyDone.count = Undone.openedElsewhere.count = Undone.leftByEarlierJob.count = 0;
    Undone.unlistedFolders = 0;
}

void NoteInMeasuringPass(bool measureOnly) {
    NotingInMeasuringPass = measureOnly;
}

void NoteSkippedFile(const char* path) {
    if (!Noting()) return;
    std::lock_guard guard(UndoneGuard);
    Name(Undone.skipped, path);
}

void NoteLeftAlone(const char* path, bool forWantOfRoom) {
    if (!Noting()) return;
    std::lock_guard guard(UndoneGuard);
    Name(forWantOfRoom ? Undone.noRoom : Undone.skipped, path);
}

void NoteUnlistedFolder() {
    if (!Noting()) return;
    std::lock_guard guard(UndoneGuard);
    ++Undone.unlistedFolders;
}

void NotePartlyDoneFile(const char* path, const EncodedRegions& regions) {
    // Noting is not asked here or in NoteOpenedElsewhereFile: both count whatever the pass.
    std::lock_guard guard(UndoneGuard);
    Name(Undone.partlyDone, path, regions);
}

void NoteOpenedElsewhereFile(const char* path, const EncodedRegions& regions) {
    std::lock_guard guard(UndoneGuard);
    Name(Undone.openedElsewhere, path, regions);
}

void NoteLeftByEarlierJob(const char* path) {
    if (!Noting()) return;
    std::lock_guard guard(UndoneGuard);
    Name(Undone.leftByEarlierJob, path);
}

std::string CompletionText(const CompletionWords& words) {
    std::string text = words.finished;
    // LeftUndoneText takes the guard itself, so it must not be held here. Its text already begins
    // with a line break, and the one added below leaves an empty line under the finished line.
    const std::string undone = LeftUndoneText(words);
    if (!undone.empty()) text += "\n" + undone;
    return text;
}

std::string LeftUndoneText(const CompletionWords& words) {
    // Held until the text is built, so that each count agrees with the names below it.
    std::lock_guard guard(UndoneGuard);
    std::string text;
    if (!AnythingLeftUndoneGuarded()) return text;
    if (Undone.skipped.count > 0) {
        AppendLine(text, words.skipped, Undone.skipped.count, words.skippedReasons);
        AppendNames(text, Undone.skipped, words);
    }
    if (Undone.noRoom.count > 0) {
        AppendLine(text, words.noRoom, Undone.noRoom.count, ":");
        AppendNames(text, Undone.noRoom, words);
    }
    if (Undone.unlistedFolders > 0) {
        // Folders are only counted, never named, so this line ends with a full stop where the
        // others lead into a list.
        AppendLine(text, words.unlisted, Undone.unlistedFolders, ".");
    }
    if (Undone.partlyDone.count > 0) {
        AppendLine(text, words.partlyDone, Undone.partlyDone.count, ":");
        AppendNames(text, Undone.partlyDone, words);
    }
    if (Undone.openedElsewhere.count > 0) {
        AppendLine(text, words.openedElsewhere, Undone.openedElsewhere.count, ":");
        AppendNames(text, Undone.openedElsewhere, words);
    }
    if (Undone.leftByEarlierJob.count > 0) {
        AppendLine(text, words.leftByEarlierJob, Undone.leftByEarlierJob.count, ":");
        AppendNames(text, Undone.leftByEarlierJob, words);
    }
    return text;
}
