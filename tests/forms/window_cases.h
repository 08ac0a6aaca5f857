#pragma once

// The start control's cases every window must meet alike, as one table each, run against the
// fake window and against each real window's driver.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/recovery/recovery.h"
#include "faults.h"
#include "files.h"
#include "forms/left_files_question.h"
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

// The tables' '/' as the system's separator.
inline std::string WithSystemSeparators(std::string text) {
    std::replace(text.begin(), text.end(), '/', platform::PathSeparator);
    return text;
}

// A path of the tables for the case's folder, on this system.
inline std::string ExpandCasePath(std::string text, const std::string& folder) {
    const std::string file = folder + platform::PathSeparator + "a.txt";
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"FILE", file},
                                      std::pair<std::string, std::string>{"FOLDER", folder}})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), value);
    return WithSystemSeparators(text);
}

// The files of a job's target and what they held before it.
struct CaseTree {
    fixture::TempFolder root;
    std::vector<std::string> files;
    std::vector<fixture::Bytes> plain;

    void Add(const std::string& name, std::size_t size) {
        files.push_back(fixture::Join(root.Path(), WithSystemSeparators(name)));
        plain.push_back(fixture::RandomBytes(size, static_cast<std::uint32_t>(files.size())));
        std::filesystem::create_directories(fixture::SystemPath(files.back()).parent_path());
        fixture::WriteBytes(files.back(), plain.back());
    }
    int CountEncodedWith(const std::string& key) const {
        int count = 0;
        for (std::size_t index = 0; index < files.size(); ++index)
            count += fixture::ReadBytes(files[index]) == fixture::Encoded(plain[index], key);
        return count;
    }
    int CountUnchanged() const {
        int count = 0;
        for (std::size_t index = 0; index < files.size(); ++index)
            count += fixture::ReadBytes(files[index]) == plain[index];
        return count;
    }
    int Size() const { return static_cast<int>(files.size()); }
};

// Files big enough that a job steps the bar many times in each of them.
inline void AddEqualFiles(CaseTree& tree, int count) {
    for (int index = 0; index < count; ++index)
        tree.Add("part" + std::to_string(index) + ".bin", 64 * 1024);
}

// A job on equal files, held in the middle of the first one and there interrupted: stopped,
// stopped and started again before its completion message, stopped with Space and Space pressed
// again there, or its window closed; or a job with no file at all, whose button is clicked in
// its completion, before the message. What it leaves: the completion messages shown, the files
// encoded and those as they were.
enum class Interruption { Stop, StartInTheGap, SecondSpaceInTheGap, Close, ClickDuringCompletion };

struct InterruptedJobCase {
    const char* name;
    Interruption interruption;
    int files;
    int messages;
    int encoded;
    int unchanged;
};

inline constexpr const char* InterruptedJobKey = "k";
inline constexpr const char* MainWindowCaption = "Кодировщик";
inline constexpr const char* ClosingCaption = "Завершается кодирование файла";

inline constexpr InterruptedJobCase InterruptedJobs[] = {
    // The file at hand is finished, no other touched.
    {"StopFinishesTheCurrentFileOnly", Interruption::Stop, 4, 1, 1, 3},
    // The next job is prepared only once the stopped one has completed, and does all four
    // files: the one the first did is back as it was.
    {"StartInTheGapBeforeAStoppedJobsMessageWaitsForIt", Interruption::StartInTheGap, 4, 2, 3, 1},
    // Two quick Spaces on «СТОП»: the second, after the worker has enabled the button and
    // before its message, presses nothing; the message takes the keys, and the path stays.
    {"SecondSpaceAfterAStopLeavesThePath", Interruption::SecondSpaceInTheGap, 4, 1, 1, 3},
    // A completion message would hold the window open; the window's caption says why it waits.
    {"ClosingDuringAJobEndsItWithoutAMessage", Interruption::Close, 4, 0, 1, 3},
    // The worker enables the button before its completion message while the caption still
    // reads "СТОП"; a click then takes the stop branch and disables it again.
    {"ClickDuringCompletionLeavesTheButtonEnabled", Interruption::ClickDuringCompletion, 0, 1, 0,
     0},
};

// What a gtest runner of the table finds after the interruption, against what its case says.
inline void ExpectLeftAsItsCaseSays(const InterruptedJobCase& job, int messages,
                                    const CaseTree& tree) {
    EXPECT_EQ(messages, job.messages);
    EXPECT_EQ(tree.CountEncodedWith(InterruptedJobKey), job.encoded);
    EXPECT_EQ(tree.CountUnchanged(), job.unchanged);
}

// A whole job started from the window on a tree of files, or on its first file alone, and run
// again, which restores every byte. The names are outside Windows-1251, in the path box (the
// single file) and met by the walk; the sizes are about a block's.
struct WholeJobCase {
    const char* name;
    bool singleFile;
    const char* password;  // as typed
    const char* key;       // as the job takes it, in Windows-1251
};

inline constexpr WholeJobCase WholeJobs[] = {
    {"FolderTreeThreeByteKey", false, "abc", "abc"},
    {"SingleFileCyrillicKey", true, "пароль", "\xEF\xE0\xF0\xEE\xEB\xFC"},
};

inline constexpr std::pair<const char*, std::size_t> WholeJobFiles[] = {
    {"файл 文件.bin", 3000},
    {"f0.bin", 0},
    {"f1.bin", 1},
    {"f1023.bin", 1023},
    {"f1024.bin", 1024},
    {"f1025.bin", 1025},
    {"папка 文件/deeper/g.bin", 2049},
};

// The target of a whole job's case, the files made; the tree keeps only those the job is to
// change.
inline std::string MakeWholeJobTarget(const WholeJobCase& job, CaseTree& tree) {
    for (const auto& [name, size] : WholeJobFiles) tree.Add(name, size);
    if (!job.singleFile) return tree.root.Path();
    tree.files.resize(1);
    tree.plain.resize(1);
    return tree.files.front();
}

// The question at start-up about files earlier jobs left partly done: the answer given, the
// entries typed when the password dialog opens (none: it is closed), and what follows, against a
// recovery of two files that knows one key. Both windows ask it alike.
struct LeftFilesCase {
    const char* name;
    int answer;  // 0 «Завершить», 1 «Вернуть», 2 «Позже»
    const char* first;
    const char* second;
    bool recovers;
    RecoveryWay way;
    const char* title;  // of the message that ends it; none when nullptr
    const char* message;
};

inline constexpr const char* LeftFilesPassword = "ключ";
inline constexpr const char* LeftFilesKey = "\xEA\xEB\xFE\xF7";  // in Windows-1251

inline constexpr const char* AskedAboutLeftFilesTitle = "Незавершённая обработка";
inline constexpr const char* AskedAboutLeftFiles =
    "Прежнее задание оставило частично обработанными файлы:\n"
    "/docs/отчёт.odt (обработано 50%)\n"
    "/docs/photo.raw (обработано 1%)\n"
    "Завершить их обработку или вернуть их в исходное состояние?";
inline constexpr const char* LeftFilesAnswers[] = {"Завершить", "Вернуть", "Позже"};

inline constexpr LeftFilesCase LeftFilesCases[] = {
    {"FinishWithTheKey", 0, LeftFilesPassword, LeftFilesPassword, true, RecoveryWay::Finish,
     "Состояние",
     "Обработка завершена!\n"
     "Обработано до конца файлов: 1:\n"
     "/docs/отчёт.odt\n"
     "Оставлено частично обработанными файлов: 1:\n"
     "/docs/photo.raw — открыт другой программой"},
    {"GiveBackWithTheKey", 1, LeftFilesPassword, LeftFilesPassword, true, RecoveryWay::GiveBack,
     "Состояние",
     "Возврат завершён!\n"
     "Возвращено в исходное состояние файлов: 1:\n"
     "/docs/отчёт.odt\n"
     "Оставлено частично обработанными файлов: 1:\n"
     "/docs/photo.raw — открыт другой программой"},
    {"WrongPasswordChangesNothing", 0, "пароль", "пароль", true, RecoveryWay::Finish, "Ошибка",
     "Неверный пароль! Файлы не изменены."},
    {"EntriesDiffer", 1, LeftFilesPassword, "клюв", false, RecoveryWay::GiveBack, "Ошибка",
     "Пароли не совпадают!"},
    {"PasswordDialogClosed", 0, nullptr, nullptr, false, RecoveryWay::Finish, nullptr, nullptr},
    {"Later", 2, nullptr, nullptr, false, RecoveryWay::Finish, nullptr, nullptr},
};

inline LeftFile LeftFileOf(const std::string& path, std::uint64_t length, std::uint64_t encoded,
                           bool heldByRunningJob = false) {
    LeftFile left;
    left.file.path = path;
    left.file.length = length;
    left.file.heldByRunningJob = heldByRunningJob;
    left.encodedBytes = encoded;
    return left;
}

// Two files left and one a running job holds, which the question does not name; it recovers
// only with LeftFilesKey. It records how it was called, on which thread, and tells its
// progress half-way.
struct FakeRecovery {
    std::vector<LeftFile> files = {
        LeftFileOf("/docs/отчёт.odt", 4096, 2048),
        LeftFileOf("/docs/photo.raw", 100000, 300),
        LeftFileOf("/docs/running.bin", 10, 5, true),
    };
    std::atomic<int> calls{0};
    RecoveryWay way = RecoveryWay::Finish;
    std::string key;
    std::thread::id thread;

    RecoveryCalls Calls() {
        return {[this] { return files; },
                [this](RecoveryWay chosen, const std::string& given, RecoveryProgress progress) {
                    way = chosen;
                    key = given;
                    thread = std::this_thread::get_id();
                    ++calls;
                    if (progress != nullptr) progress(50, 100);
                    RecoveryOutcome outcome;
                    outcome.wrongKey = given != LeftFilesKey;
                    if (!outcome.wrongKey) {
                        outcome.whole = {files[0].file.path};
                        outcome.kept = {
                            {files[1].file.path, RecoveryOutcome::KeptReason::OpenElsewhere}};
                    }
                    return outcome;
                }};
    }
};
