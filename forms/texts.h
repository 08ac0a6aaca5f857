#pragma once

// Every text the windows show, in UTF-8, for both windows. The start button's two captions
// belong to the engine, which sets them too, and are named here after it; the engine's
// completion message stays with the engine alone.

#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/key_rule.h"

namespace texts {

// What the boxes take, as the engine's rules say: the path box's characters, and a password's.
inline constexpr int PathBoxCharacters = static_cast<int>(MaxPathBoxCharacters);
inline constexpr int PasswordBoxCharacters = static_cast<int>(MaxKeyCharacters);

inline constexpr const char* StartCaption = CaptionStart;
inline constexpr const char* StopCaption = CaptionStop;

inline constexpr const char* MainWindowCaption = "Кодировщик";
inline constexpr const char* PathBoxInitialText = "Введите имя файла или папки";
inline constexpr const char* PathBoxName = "Имя файла или папки";
inline constexpr const char* ProgressBarName = "Ход кодирования";
inline constexpr const char* FileMenu = "Файл";
inline constexpr const char* ExitItem = "Выход";
inline constexpr const char* HelpMenu = "Помощь";
inline constexpr const char* HelpItem = "Vespra 1.1 Help";
inline constexpr const char* AboutItem = "О программе";
inline constexpr const char* AuthorItem = "Автор";

inline constexpr const char* OkCaption = "OK";

inline constexpr const char* PasswordCaption = "Пароль";
inline constexpr const char* PasswordLabel = "Введите пароль";
inline constexpr const char* ConfirmationLabel = "Подтвердите пароль";

inline constexpr const char* ErrorTitle = "Ошибка";
inline constexpr const char* WrongNameMessage = "Неверно задано имя файла или папки!";
inline constexpr const char* MismatchMessage = "Пароли не совпадают!";
inline constexpr const char* UnknownErrorMessage = "Неизвестная ошибка!";
inline constexpr const char* HeldByAnotherJobMessage =
    "Файл или папка уже обрабатывается другим заданием!";
inline constexpr const char* FinishingFileReason = "Завершается кодирование файла";

// The question at start-up about files an earlier job left partly done, and what it tells
// once they are recovered. A count follows each of the last three, and a colon the names.
inline constexpr const char* LeftFilesTitle = "Незавершённая обработка";
inline constexpr const char* LeftFileIntro = "Прежнее задание оставило частично обработанным файл:";
inline constexpr const char* LeftFilesIntro =
    "Прежнее задание оставило частично обработанными файлы:";
inline constexpr const char* LeftFileQuestion =
    "Завершить его обработку или вернуть его в исходное состояние?";
inline constexpr const char* LeftFilesQuestion =
    "Завершить их обработку или вернуть их в исходное состояние?";
inline constexpr const char* PartDone = "обработано ";  // followed by the percentage
inline constexpr const char* FinishAnswer = "Завершить";
inline constexpr const char* GiveBackAnswer = "Вернуть";
inline constexpr const char* LaterAnswer = "Позже";
inline constexpr const char* RecoveryTitle = "Состояние";
inline constexpr const char* FinishedRecovery = "Обработка завершена!";
inline constexpr const char* GivenBackRecovery = "Возврат завершён!";
// The job's record cannot be made, and the job does not begin: printf formats of the room
// needed in KiB and the folder; the folder and the system's reason; the folder; the variable
// that names the state folder.
inline constexpr const char* RecordNoRoomMessage =
    "Недостаточно места для записи о задании!\nНужно %llu КБ в папке %s.\nФайлы не изменены.";
inline constexpr const char* RecordFailedMessage =
    "Невозможно создать запись о задании в папке %s: %s!\nФайлы не изменены.";
inline constexpr const char* RecordNotPrivateMessage =
    "Папка %s не ваша (ссылка или папка другого пользователя)!\nФайлы не изменены.";
inline constexpr const char* RecordNoFolderMessage =
    "Не задана папка для записи о задании (%s)!\nФайлы не изменены.";
inline constexpr const char* RecordPathTooLongMessage =
    "Путь длиннее, чем вмещает запись о задании!\nФайлы не изменены.";
#ifdef _WIN32
inline constexpr const char* StateFolderVariable = "LOCALAPPDATA";
#else
inline constexpr const char* StateFolderVariable = "XDG_STATE_HOME";
#endif
inline constexpr const char* WrongKeyMessage = "Неверный пароль! Файлы не изменены.";
inline constexpr const char* FinishedFiles = "Обработано до конца файлов: ";
inline constexpr const char* GivenBackFiles = "Возвращено в исходное состояние файлов: ";
inline constexpr const char* KeptFiles = "Оставлено частично обработанными файлов: ";

// What the window says when the plan of a job over the typed path is refused.
inline const char* RefusalMessage(PlanRefusal::Why why) {
    return why == PlanRefusal::Why::HeldByAnotherJob ? HeldByAnotherJobMessage : WrongNameMessage;
}

inline constexpr const char* HelpCaption = "Help";
inline constexpr const char* AboutCaption = "About Program";
inline constexpr const char* AuthorCaption = "Author";

// The memos, line by line; every blank counts.
inline constexpr const char* HelpText =
    "                                                            Все очень просто.\n"
    "\n"
    "Шифрование:\n"
    "Введите в поле имя файла или папки и нажмите кнопку \"СТАРТ\".\n"
    "В появившемся диалоговом окне введите ключ шифрования (пароль).\n"
    "Нажмите кнопку \"ОК\" для старта кодирования. После начала\n"
    "кодирования у вас есть возможность в любой момент прервать процесс\n"
    "нажав на кнопку \"СТОП\". В этом случае кодирование прервется, когда \n"
    "будет обработан до конца файл, который обрабатывался при нажатии \n"
    "кнопки.\n"
    "\n"
    "Расшифрование:\n"
    "Производится аналогично шифрованию. В поле ввода ключа, введите\n"
    "ключ который использовался при шифровании. При вводе неверного\n"
    "ключа расшифровании информации становится невозможным!!!\n"
    "\n"
    "Внимание!!! Для достижения высокой скорости кодирования программа\n"
    "использует простые криптоалгоритмы не устойчивые к криптоанализу \n"
    "(взлому).";

inline constexpr const char* AboutText =
    "                                                             Vespra 1.1\n"
    "\n"
    "Программа предназначена для быстрого кодирования файлов или группы файлов.\n"
    "\n"
    "Производитель: Vespra.\n"
    "\n"
    "Все вопросы и предложения присылать на электронную почту: vespra@example.org.\n"
    "\n"
    "                                                  Россия, г. Тверь, 2026";

inline constexpr const char* AuthorText =
    "Автор: участники открытого проекта \n"
    "по быстрому кодированию файлов, команда Vespra.\n"
    "\n"
    "Домашняя страница: https://vespra.example.org\n"
    "\n"
    "                                                         Россия, г. Тверь, 2026";

}  // namespace texts
