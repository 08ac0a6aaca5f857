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
    .unlisted = "Не удалось просмотреть папок: ",
    .partlyDone = "Обработано не до конца файлов: ",
    .openedElsewhere = "Открыто другой программой до конца обработки файлов: ",
    .andMore = "и ещё ",
};

namespace {

// Files of a folder are handled on several threads, each of which may count here.
std::mutex UndoneGuard;

void AppendLine(std::string& text, const char* what, std::uint32_t count, const char* after) {
    text += '\n';
    text += what;
    text += std::to_string(count);
    text += after;
}

void Name(NamedFiles& files, const char* path) {
    if (files.count < FilesNamed) std::strcpy(files.paths[files.count], path);
    ++files.count;
}

void AppendNames(std::string& text, const NamedFiles& files, const CompletionWords& words) {
    const std::uint32_t named = std::min<std::uint32_t>(files.count, FilesNamed);
    for (std::uint32_t i = 0; i < named; ++i) {
        text += '\n';
        text += ShownName(files.paths[i]);
    }
    if (files.count > named) AppendLine(text, words.andMore, files.count - named, ".");
}

// The guard is held.
bool AnythingLeftUndoneGuarded() {
    return Undone.skipped.count > 0 || Undone.unlistedFolders > 0 || Undone.partlyDone.count > 0 ||
           Undone.openedElsewhere.count > 0;
}

}  // namespace

bool AnythingLeftUndone() {
    std::lock_guard guard(UndoneGuard);
    return AnythingLeftUndoneGuarded();
}

void ForgetLeftUndone() {
    std::lock_guard guard(UndoneGuard);
    Undone.skipped.count = Undone.partlyDone.count = Undone.openedElsewhere.count = 0;
    Undone.unlistedFolders = 0;
}

void NoteSkippedFile(const char* path) {
    if (MeasurePass != 0) return;
    std::lock_guard guard(UndoneGuard);
    Name(Undone.skipped, path);
}

void NoteUnlistedFolder() {
    if (MeasurePass != 0) return;
    std::lock_guard guard(UndoneGuard);
    ++Undone.unlistedFolders;
}

void NotePartlyDoneFile(const char* path) {
    std::lock_guard guard(UndoneGuard);
    Name(Undone.partlyDone, path);
}

void NoteOpenedElsewhereFile(const char* path) {
    std::lock_guard guard(UndoneGuard);
    Name(Undone.openedElsewhere, path);
}

std::string CompletionText(const CompletionWords& words) {
    std::lock_guard guard(UndoneGuard);
    std::string text = words.finished;
    if (!AnythingLeftUndoneGuarded()) return text;
    text += '\n';
    if (Undone.skipped.count > 0) {
        AppendLine(text, words.skipped, Undone.skipped.count, words.skippedReasons);
        AppendNames(text, Undone.skipped, words);
    }
    if (Undone.unlistedFolders > 0) {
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
    return text;
}
