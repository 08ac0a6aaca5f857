#include "engine/left_undone.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/job.h"
#include "engine/shown_name.h"

LeftUndone Undone;

const CompletionWords RussianCompletionWords = {
    .finished = "Кодировка закончена!",
    .skipped = "Пропущено файлов: ",
    .skippedReasons = " (заняты другой программой, только для чтения или недоступны).",
    .noRoom = "Не хватило места для файлов: ",
    .notReadable = "Не удалось прочитать файлов: ",
    .unlisted = "Не удалось просмотреть папок: ",
    .unlistedWhy =
        {
            " (нет прав доступа)",
            " (слишком глубоко вложена)",
            " (слишком длинное имя)",
            " (недоступна)",
        },
    .partlyDone = "Обработано не до конца файлов: ",
    .openedElsewhere = "Открыто другой программой до конца обработки файлов: ",
    .andMore = "и ещё ",
    .leftByEarlierJob = "Оставлены частично обработанными прежним заданием (см. --recover): ",
    .metTwice = "Встречено в задании дважды (ссылка, перенос или монтирование), не изменено: ",
    .capabilitiesNotKept =
        "Программы пропущены: их привилегии (capabilities) после перезаписи не восстановить "
        "(для этого нужно CAP_SETFCAP): ",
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

// Counts one more of a kind; true when it is among the first, which are named.
bool CountedAmongNamed(std::uint32_t& count) {
    return count++ < FilesNamed;
}

void Name(NamedFiles& files, const char* path, const EncodedRegions& regions = {}) {
    const std::uint32_t at = files.count;
    if (!CountedAmongNamed(files.count)) return;
    std::strcpy(files.paths[at], path);
    files.regions[at] = regions;
}

void Name(NamedFolders& folders, std::string_view path, platform::Unlisted why) {
    const std::uint32_t at = folders.count;
    if (!CountedAmongNamed(folders.count)) return;
    path = path.substr(0, sizeof folders.paths[at] - 1);
    std::memcpy(folders.paths[at], path.data(), path.size());
    folders.paths[at][path.size()] = '\0';
    folders.why[at] = why;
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

std::uint32_t NamedOf(std::uint32_t count) {
    return std::min<std::uint32_t>(count, FilesNamed);
}

void AppendMore(std::string& text, std::uint32_t count, const CompletionWords& words) {
    if (count > FilesNamed) AppendLine(text, words.andMore, count - FilesNamed, ".");
}

void AppendNames(std::string& text, const NamedFiles& files, const CompletionWords& words) {
    for (std::uint32_t i = 0; i < NamedOf(files.count); ++i) {
        text += '\n';
        text += ShownName(files.paths[i]);
        AppendRegions(text, files.regions[i], words);
    }
    AppendMore(text, files.count, words);
}

void AppendNames(std::string& text, const NamedFolders& folders, const CompletionWords& words) {
    for (std::uint32_t i = 0; i < NamedOf(folders.count); ++i) {
        text += '\n';
        text += ShownName(folders.paths[i]);
        text += words.unlistedWhy[static_cast<int>(folders.why[i])];
    }
    AppendMore(text, folders.count, words);
}

// A list of the completion text: its line with the count, then the names it shows.
template <typename Named>
void AppendList(std::string& text, const char* what, const Named& named,
                const CompletionWords& words, const char* after = ":") {
    if (named.count == 0) return;
    AppendLine(text, what, named.count, after);
    AppendNames(text, named, words);
}

// The guard is held.
bool AnythingLeftUndoneGuarded() {
    return Undone.skipped.count > 0 || Undone.noRoom.count > 0 || Undone.notReadable.count > 0 ||
           Undone.unlisted.count > 0 || Undone.partlyDone.count > 0 ||
           Undone.openedElsewhere.count > 0 || Undone.leftByEarlierJob.count > 0 ||
           Undone.metTwice.count > 0 || Undone.capabilitiesNotKept.count > 0;
}

}  // namespace

bool AnythingLeftUndone() {
    std::lock_guard guard(UndoneGuard);
    return AnythingLeftUndoneGuarded();
}

void ForgetLeftUndone() {
    std::lock_guard guard(UndoneGuard);
    Undone.skipped.count = Undone.noRoom.count = Undone.notReadable.count = 0;
    Undone.partlyDone.count = Undone.openedElsewhere.count = Undone.leftByEarlierJob.count = 0;
    Undone.unlisted.count = Undone.metTwice.count = Undone.capabilitiesNotKept.count = 0;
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

void NoteRefusedFile(const char* path, platform::Refusal why) {
    if (why != platform::Refusal::NotReadable && why != platform::Refusal::CannotKeepCapabilities)
        return NoteLeftAlone(path, why == platform::Refusal::NoRoom);
    if (!Noting()) return;
    std::lock_guard guard(UndoneGuard);
    Name(why == platform::Refusal::NotReadable ? Undone.notReadable : Undone.capabilitiesNotKept,
         path);
}

void NoteUnlistedFolder(std::string_view path, platform::Unlisted why) {
    if (!Noting()) return;
    std::lock_guard guard(UndoneGuard);
    Name(Undone.unlisted, path, why);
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

void NoteMetTwice(std::string_view path) {
    if (!Noting()) return;
    std::lock_guard guard(UndoneGuard);
    Name(Undone.metTwice, std::string(path.substr(0, platform::PathCapacity - 1)).c_str());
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
    std::lock_guard guard(UndoneGuard);
    std::string text;
    if (!AnythingLeftUndoneGuarded()) return text;
    AppendList(text, words.skipped, Undone.skipped, words, words.skippedReasons);
    AppendList(text, words.noRoom, Undone.noRoom, words);
    AppendList(text, words.notReadable, Undone.notReadable, words);
    AppendList(text, words.unlisted, Undone.unlisted, words);
    AppendList(text, words.partlyDone, Undone.partlyDone, words);
    AppendList(text, words.openedElsewhere, Undone.openedElsewhere, words);
    AppendList(text, words.leftByEarlierJob, Undone.leftByEarlierJob, words);
    AppendList(text, words.metTwice, Undone.metTwice, words);
    AppendList(text, words.capabilitiesNotKept, Undone.capabilitiesNotKept, words);
    return text;
}
