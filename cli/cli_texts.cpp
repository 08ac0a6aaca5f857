#include "cli/cli_texts.h"

#include "cli/console.h"
#include "engine/recovery/kept_reasons.h"

namespace {

// Only its position ties a text to its reason, so the order here must follow the numbering of the
// reasons and agree with RussianKeptReasons. The compiler refuses more texts than KeptReasons, but
// takes fewer and fills the rest with null pointers. A comma lost between two lines does the same
// damage without a warning: the two literals join into one text, every later reason moves up by
// one place and the last becomes null. The text about a part that cannot be decided is the one
// entry meant to span two literals.
const char* const EnglishKeptReasons[KeptReasons] = {
    "in work by a running job",
    "open in another program",
    "out of reach",
    "changed since the job",
    "a part that cannot be decided (another program wrote there, or the disk lost "
    "writes)",
    "encoded with another password",
    "no part of it shows the password",
    "could not be written",
    "another program was let in",
};

const CompletionWords EnglishCompletionWords = {
    .finished = "Encoding finished.",
    .skipped = "Files skipped: ",
    .skippedReasons = " (in use by another program, read-only or out of reach).",
    .noRoom = "Files without the room their writes need: ",
    .notReadable = "Files that could not be read: ",
    .unlisted = "Folders that could not be listed: ",
    .unlistedWhy =
        {
            " (no permission)",
            " (too deep)",
            " (name too long)",
            " (out of reach)",
        },
    .partlyDone = "Files not done to the end: ",
    .openedElsewhere = "Files another program opened before they were done: ",
    .andMore = "Others: ",
    .leftByEarlierJob = "Left partly done by an earlier job; see --recover: ",
    .metTwice = "Met twice in this job (a link, a move or a mount), left alone: ",
    .capabilitiesNotKept =
        "Programs left alone, as their capabilities could not be put back after the rewrite "
        "(that takes CAP_SETFCAP): ",
    .encodedRegions = " (encoded: ",
    .regionsOf = " of ",
    .openedBy = "; opened by ",
};

}  // namespace

const CliTexts EnglishTexts = {
    .help =
        "Usage: vespra-cli [OPTION]... PATH...\n"
        "Encodes every PATH in place with one password: a file, or every file of a\n"
        "folder and of its sub-folders. Run again with the same password, it decodes.\n"
        "\n"
        "  --password-file FILE   take the password from the first line of FILE\n"
        "                         (UTF-8 or UTF-16; - for standard input);\n"
        "                         otherwise it is asked twice on the terminal\n"
        "  --dry-run              list every file that would be changed or left\n"
        "                         alone, and why; change nothing, ask no password\n"
        "  -x, --one-file-system  enter no folder on another file system\n"
        "  --threads N            handle a folder's files on N threads (1 to 64)\n"
        "  -q, --quiet            show no progress; print nothing when all is done\n"
        "  --recover              list the files a job left partly done (killed, or\n"
        "                         stopped by a failure or another program), and why\n"
        "  --recover=finish       finish them, with the job's password\n"
        "  --recover=undo         give them back: every byte as it was before the job\n"
        "  -h, --help             show this help and exit\n"
        "  --version              show the version and exit\n"
        "\n"
        "The password has 1 to 8 characters, each of them in the Windows-1251 code\n"
        "page. Ctrl+C, SIGTERM and SIGHUP stop the job once the file at hand is done.\n"
        "\n"
        "Exit status: 0 every file was done; 1 something was left undone; 2 nothing\n"
        "was changed: a usage error, a password refused or not given (Ctrl+D), a PATH\n"
        "that does not exist, or output that could not be written; 3 files may have\n"
        "been changed, but the output could not be written, so what was done is not\n"
        "told; 130 stopped by Ctrl+C, 129 by SIGHUP, 143 by SIGTERM. With --recover:\n"
        "0 every file is whole (or none is left), 1 some file is still left partly\n"
        "done, 2 the password is not the job's.\n"
        "\n"
        "Warning: the method is chosen for speed and does not resist cryptanalysis.\n",
    .passwordPrompt = "Password: ",
    .confirmationPrompt = "Confirm password: ",
    .typingDropped = "(resumed: what was typed is dropped)",
    .mismatch = "The passwords do not match.",
    .wrongLength = "The password must have 1 to 8 characters.",
    .characterRefused = "This character cannot be in a password: ",
    .noTerminal = "No terminal to ask the password on: give it with --password-file FILE.",
    .passwordCancelled = "No password given; nothing was changed.",
    .noStandardInput =
        "The password file is the standard input (-), but the program was started without one.",
    .passwordFileUnreadable = "Cannot read the password file: ",
    .passwordFileLineTooLong = "The first line of the password file is longer than 4096 bytes: ",
    .passwordFileNotUtf16 = "The password file begins as UTF-16 but is not: ",
    .passwordFileOddUtf16 =
        "The password file begins as UTF-16 but ends in half a character (an odd number of "
        "bytes): ",
    .passwordFileWithoutMark =
        "The password file holds zero bytes, as UTF-16 without a byte-order mark does; save it "
        "as UTF-8, or as UTF-16 with the mark: ",
    .outputFailed = "Cannot write the output: ",
    .noSuchPath = "No such file or folder: ",
    .nameTooLong = "File name too long: ",
    .overlappingPath =
        "Given twice, or inside another path given (it would be encoded twice, "
        "which restores it): ",
    .fileSystemRoot =
        "The root of the file system holds every other file system; name the folders "
        "themselves: ",
    .pseudoFileSystem =
        "On a file system the kernel makes up, whose files are settings and whose writes "
        "are commands: ",
    .passwordFileInside =
        "The password file lies inside a path given (the job would encode its own "
        "password): ",
    .heldByAnotherJob = "Another job is working in this folder or in one that holds it: ",
    .recordNoRoom =
        "The job's record needs %s of room in %s, which its disk has not; nothing "
        "was changed.",
    .recordFailed = "The job's record cannot be made in %s: %s; nothing was changed.",
    .recordFolderNotPrivate =
        "The job's record cannot be kept in %s: it is not a folder of your "
        "own (a link, or another user's); nothing was changed.",
    .recordNoFolder = "The job's record has no folder: none of %s is set; nothing was changed.",
    .recordHint = "Point %s to a folder of your own on a disk with room.",
    .recordPathTooLong = "The path is longer than the job's record takes: ",
    .unknownOption = "Unknown option: ",
    .optionNeedsValue = "This option needs a value: ",
    .threadsOutOfRange = "The number of threads must be 1 to 64: ",
    .noPaths = "No file or folder given.",
    .seeHelp = "Try 'vespra-cli --help'.",
    .stopping = "Stopping after the file at hand...",
    .stoppedAfter = "Stopped after the file at hand: %llu of %llu files done, %llu not begun.",
    .measuring = "measuring",
    .timeLeft = "left",
    .wouldLeaveAlone =
        {
            "would change: ",
            "would leave alone, in use: ",
            "would leave alone, read-only: ",
            "would leave alone, not readable: ",
            "would leave alone, not yours: ",
            "would leave alone, no room: ",
            "would leave alone, out of reach: ",
            "would leave alone, its capabilities could not be kept: ",
        },
    .dryRunTotals = "Files to change: ",
    .dryRunLeftOut = "Files to leave alone: ",
    .recoverWayRefused = "--recover takes finish or undo, not: ",
    .recoverTakesNoPaths = "--recover takes no file or folder: it recovers those the records name.",
    .noLeftFiles = "No file is left partly done.",
    .leftFiles = "Files left partly done: ",
    .doneOf = "%s of %s done",
    .leftWhy =
        {
            "the job was killed",
            "its give-back failed",
            "another program was let in",
            "in work by a running job",
        },
    .recoverHint =
        "Finish them with 'vespra-cli --recover=finish', or give them back with\n"
        "'vespra-cli --recover=undo', with the job's password.",
    .recoveryWrongKey =
        "This is not the password the files were encoded with; nothing was changed.",
    .recoveredWhole = "Files whole again: ",
    .recoveryKept = "Files still left partly done: ",
    .keptWhy = EnglishKeptReasons,
    .completion = &EnglishCompletionWords,
};

const CliTexts RussianTexts = {
    .help =
        "Использование: vespra-cli [ПАРАМЕТР]... ПУТЬ...\n"
        "Кодирует каждый ПУТЬ на месте одним паролем: файл или все файлы папки и её\n"
        "подпапок. Повторный запуск с тем же паролем раскодирует.\n"
        "\n"
        "  --password-file ФАЙЛ   взять пароль из первой строки ФАЙЛА (UTF-8 или\n"
        "                         UTF-16; - для стандартного ввода); иначе он\n"
        "                         спрашивается дважды в терминале\n"
        "  --dry-run              перечислить файлы, которые будут изменены или\n"
        "                         пропущены, и почему; ничего не менять, пароль\n"
        "                         не спрашивать\n"
        "  -x, --one-file-system  не заходить в папки других файловых систем\n"
        "  --threads N            обрабатывать файлы папки в N потоков (от 1 до 64)\n"
        "  -q, --quiet            не показывать ход работы; ничего не выводить,\n"
        "                         когда всё сделано\n"
        "  --recover              перечислить файлы, которые задание оставило\n"
        "                         обработанными не до конца (убито, прервано ошибкой\n"
        "                         или другой программой), и почему\n"
        "  --recover=finish       доделать их с паролем того задания\n"
        "  --recover=undo         вернуть их: каждый байт как до задания\n"
        "  -h, --help             показать эту справку и выйти\n"
        "  --version              показать версию и выйти\n"
        "\n"
        "Пароль: от 1 до 8 символов, каждый из кодовой страницы Windows-1251.\n"
        "Ctrl+C, SIGTERM и SIGHUP останавливают работу, когда текущий файл обработан.\n"
        "\n"
        "Код возврата: 0 все файлы обработаны; 1 что-то пропущено; 2 ничего\n"
        "не изменено: ошибка в параметрах, пароль отвергнут или не введён (Ctrl+D),\n"
        "ПУТЬ не существует или вывод не удалось записать; 3 файлы, возможно,\n"
        "изменены, но вывод не удалось записать, и что сделано, не сообщено;\n"
        "130 остановлено по Ctrl+C, 129 по SIGHUP, 143 по SIGTERM. С --recover:\n"
        "0 все файлы целы (или таких нет), 1 какой-то файл ещё не доделан, 2 пароль\n"
        "не того задания.\n"
        "\n"
        "Внимание: метод выбран ради скорости и не устойчив к криптоанализу.\n",
    .passwordPrompt = "Введите пароль: ",
    .confirmationPrompt = "Подтвердите пароль: ",
    .typingDropped = "(продолжение: набранное сброшено)",
    .mismatch = "Пароли не совпадают!",
    .wrongLength = "Пароль должен содержать от 1 до 8 символов.",
    .characterRefused = "Этот символ нельзя использовать в пароле: ",
    .noTerminal = "Нет терминала, чтобы спросить пароль: укажите --password-file ФАЙЛ.",
    .passwordCancelled = "Пароль не введён; ничего не изменено.",
    .noStandardInput =
        "Файл пароля задан как стандартный ввод (-), но программа запущена без него.",
    .passwordFileUnreadable = "Не удалось прочитать файл пароля: ",
    .passwordFileLineTooLong = "Первая строка файла пароля длиннее 4096 байт: ",
    .passwordFileNotUtf16 = "Файл пароля начинается как UTF-16, но им не является: ",
    .passwordFileOddUtf16 =
        "Файл пароля начинается как UTF-16, но обрывается на половине символа (нечётное число "
        "байт): ",
    .passwordFileWithoutMark =
        "В файле пароля есть нулевые байты, как в UTF-16 без метки порядка байт; сохраните "
        "его в UTF-8 или в UTF-16 с меткой: ",
    .outputFailed = "Не удалось вывести результат: ",
    .noSuchPath = "Неверно задано имя файла или папки: ",
    .nameTooLong = "Слишком длинное имя файла или папки: ",
    .overlappingPath =
        "Задан дважды или внутри другого заданного пути (он был бы закодирован "
        "дважды, то есть восстановлен): ",
    .fileSystemRoot =
        "Корень файловой системы содержит все остальные файловые системы; укажите "
        "сами папки: ",
    .pseudoFileSystem =
        "Это служебная файловая система ядра: её файлы — настройки, а запись в них — "
        "команды: ",
    .passwordFileInside =
        "Файл пароля лежит внутри заданного пути (задание закодировало бы свой "
        "пароль): ",
    .heldByAnotherJob = "В этой папке или в содержащей её уже работает другое задание: ",
    .recordNoRoom =
        "Записи о задании нужно %s места в %s, а на диске его нет; ничего не "
        "изменено.",
    .recordFailed = "Запись о задании нельзя создать в %s: %s; ничего не изменено.",
    .recordFolderNotPrivate =
        "Запись о задании нельзя хранить в %s: это не ваша собственная "
        "папка (ссылка или папка другого пользователя); ничего не изменено.",
    .recordNoFolder =
        "Для записи о задании нет папки: не задана ни одна из переменных %s; ничего не изменено.",
    .recordHint = "Укажите в %s вашу собственную папку на диске, где есть место.",
    .recordPathTooLong = "Путь длиннее, чем вмещает запись о задании: ",
    .unknownOption = "Неизвестный параметр: ",
    .optionNeedsValue = "Параметру нужно значение: ",
    .threadsOutOfRange = "Число потоков должно быть от 1 до 64: ",
    .noPaths = "Не задано ни одного файла или папки.",
    .seeHelp = "Справка: vespra-cli --help",
    .stopping = "Остановка после текущего файла...",
    .stoppedAfter =
        "Остановлено после текущего файла: обработано %llu из %llu файлов, не начато %llu.",
    .measuring = "подсчёт",
    .timeLeft = "осталось",
    .wouldLeaveAlone =
        {
            "будет изменён: ",
            "будет пропущен, занят: ",
            "будет пропущен, только для чтения: ",
            "будет пропущен, нет прав на чтение: ",
            "будет пропущен, чужой: ",
            "будет пропущен, нет места: ",
            "будет пропущен, недоступен: ",
            "будет пропущен, его привилегии (capabilities) не сохранить: ",
        },
    .dryRunTotals = "Будет изменено файлов: ",
    .dryRunLeftOut = "Будет пропущено файлов: ",
    .recoverWayRefused = "--recover принимает finish или undo, а не: ",
    .recoverTakesNoPaths =
        "--recover не принимает файлов и папок: он восстанавливает те, что названы в записях.",
    .noLeftFiles = "Недоделанных файлов нет.",
    .leftFiles = "Файлы, обработанные не до конца: ",
    .doneOf = "сделано %s из %s",
    .leftWhy =
        {
            "задание было убито",
            "не удалось вернуть",
            "в файл пущена другая программа",
            "обрабатывается работающим заданием",
        },
    .recoverHint =
        "Доделайте их командой 'vespra-cli --recover=finish' или верните командой\n"
        "'vespra-cli --recover=undo', с паролем того задания.",
    .recoveryWrongKey = "Файлы были закодированы другим паролем; ничего не изменено.",
    .recoveredWhole = "Файлы снова целы: ",
    .recoveryKept = "Файлы, всё ещё обработанные не до конца: ",
    .keptWhy = RussianKeptReasons,
    .completion = &RussianCompletionWords,
};

// Russian needs both answers: a user with a Russian locale on a console that cannot show the
// letters gets English, as does a user of any other language. The choice is made anew at each call
// and not stored. The result refers to a constant that lives as long as the program, so callers
// may hold on to it and must not free it.
const CliTexts& UserTexts() {
    // The && binds tighter than the ?:, so both conditions guard the Russian set, and the console
    // is not asked when the locale already decides. Both branches name constants of the same type,
    // so the reference is to the table itself, not to a temporary copy.
    return console::UserLocaleIsRussian() && console::CanShowRussian() ? RussianTexts
                                                                       : EnglishTexts;
}
