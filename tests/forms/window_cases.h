#pragma once

// The start control's cases every window must meet alike, as one table each, run against the
// fake window and against each real window's driver.

#include <string>

#include "platform/path_limits.h"

// A start refused with a message, the password dialog opened first where entries are given.
// In the path, FOLDER and FILE stand for the case's folder and a file "a.txt" in it, and '/'
// for the system's separator.
struct RefusalCase {
    const char* name;
    const char* path;
    bool asksPasswords;
    const char* first;  // the entries, when the dialog opens
    const char* second;
    const char* message;
};

inline constexpr const char* WrongNameText = "Неверно задано имя файла или папки!";
inline constexpr const char* MismatchText = "Пароли не совпадают!";

inline constexpr RefusalCase Refusals[] = {
    {"Missing", "FOLDER/missing", false, "", "", WrongNameText},
    {"Empty", "", false, "", "", WrongNameText},
    {"LoneSeparator", "/", false, "", "", WrongNameText},
    {"InitialText", "Введите имя файла или папки", false, "", "", WrongNameText},
    {"Star", "FOLDER/*", false, "", "", WrongNameText},
    {"QuestionMark", "FOLDER/a?txt", false, "", "", WrongNameText},
    {"EntriesDiffer", "FOLDER", true, "abc", "abd", MismatchText},
    {"LetterCase", "FILE", true, "abc", "ABC", MismatchText},
    {"EmptyConfirmation", "FILE", true, "abc", "", MismatchText},
    {"BothEmpty", "FOLDER", true, "", "", MismatchText},
};

// A start cancelled at the password dialog, and the target it had built by then.
struct CancelledStartCase {
    const char* name;
    const char* path;
    const char* target;
};

inline constexpr CancelledStartCase CancelledStarts[] = {
    {"Folder", "FOLDER", "FOLDER/*.*"},
    {"FolderWithSeparator", "FOLDER/", "FOLDER/*.*"},
    {"File", "FILE", "FILE"},
    {"FileWithSeparator", "FILE/", "FILE"},
};

// A path of the tables for the case's folder, on this system.
inline std::string ExpandCasePath(std::string text, const std::string& folder) {
    const std::string file = folder + platform::PathSeparator + "a.txt";
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"FILE", file},
                                      std::pair<std::string, std::string>{"FOLDER", folder}})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), value);
    for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1))
        text[at] = platform::PathSeparator;
    return text;
}
