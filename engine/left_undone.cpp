#include "engine/left_undone.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/job.h"

LeftUndone Undone;

namespace {

constexpr const char* FinishedText = "Кодировка закончена!";

// Files of a folder are handled on several threads, each of which may count here.
std::mutex UndoneGuard;

void AppendCount(std::string& text, const char* what, std::uint32_t count, const char* after) {
    text += what;
    text += std::to_string(count);
    text += after;
}

void AppendPartlyDone(std::string& text) {
    AppendCount(text, "\nОбработано не до конца файлов: ", Undone.partlyDoneFiles, ":");
    const std::uint32_t named = std::min<std::uint32_t>(Undone.partlyDoneFiles, PartlyDoneNamed);
    for (std::uint32_t i = 0; i < named; ++i) {
        text += '\n';
        text += Undone.partlyDone[i];
    }
    if (Undone.partlyDoneFiles > named) {
        AppendCount(text, "\nи ещё ", Undone.partlyDoneFiles - named, ".");
    }
}

}  // namespace

void ForgetLeftUndone() {
    std::lock_guard guard(UndoneGuard);
    Undone.refusedFiles = Undone.unlistedFolders = Undone.partlyDoneFiles = 0;
}

void NoteRefusedFile() {
    if (MeasurePass != 0) return;
    std::lock_guard guard(UndoneGuard);
    ++Undone.refusedFiles;
}

void NoteUnlistedFolder() {
    if (MeasurePass != 0) return;
    std::lock_guard guard(UndoneGuard);
    ++Undone.unlistedFolders;
}

void NotePartlyDoneFile(const char* path) {
    std::lock_guard guard(UndoneGuard);
    if (Undone.partlyDoneFiles < PartlyDoneNamed) {
        std::strcpy(Undone.partlyDone[Undone.partlyDoneFiles], path);
    }
    ++Undone.partlyDoneFiles;
}

std::string CompletionText() {
    std::lock_guard guard(UndoneGuard);
    std::string text = FinishedText;
    if (Undone.refusedFiles == 0 && Undone.unlistedFolders == 0 && Undone.partlyDoneFiles == 0) {
        return text;
    }
    text += '\n';
    if (Undone.refusedFiles > 0) {
        AppendCount(text, "\nПропущено файлов: ", Undone.refusedFiles,
                    " (заняты другой программой, только для чтения или недоступны).");
    }
    if (Undone.unlistedFolders > 0) {
        AppendCount(text, "\nНе удалось просмотреть папок: ", Undone.unlistedFolders, ".");
    }
    if (Undone.partlyDoneFiles > 0) AppendPartlyDone(text);
    return text;
}
