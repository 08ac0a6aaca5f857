#pragma once

#include "engine/left_undone.h"
#include "platform/exclusive_file.h"

// Every text the command line shows, in one table per language. UTF-8.
struct CliTexts {
    const char* help;
    const char* passwordPrompt;
    const char* confirmationPrompt;
    const char* typingDropped;
    const char* mismatch;
    const char* wrongLength;
    const char* characterRefused;  // followed by the character
    const char* noTerminal;
    const char* passwordCancelled;
    const char* noStandardInput;
    const char* passwordFileUnreadable;   // followed by the file's name and the reason
    const char* passwordFileLineTooLong;  // followed by the file's name
    const char* passwordFileNotUtf16;     // followed by the file's name
    const char* passwordFileOddUtf16;     // followed by the file's name
    const char* passwordFileWithoutMark;  // followed by the file's name
    const char* outputFailed;             // followed by the system's reason
    const char* noSuchPath;               // followed by the path
    const char* nameTooLong;              // followed by the path
    const char* overlappingPath;          // followed by the path
    const char* fileSystemRoot;           // followed by the path
    const char* pseudoFileSystem;         // followed by the path
    const char* passwordFileInside;       // followed by the password file's path
    const char* heldByAnotherJob;         // followed by the path
    // Why the job's record cannot be kept, which stops the job before it begins: printf
    // formats of the room needed and the folder; the folder and the system's reason; the
    // folder; the variables that name the state folder. Then what to do about it, and the
    // refusal of a path longer than the record takes, followed by the path.
    const char* recordNoRoom;
    const char* recordFailed;
    const char* recordFolderNotPrivate;
    const char* recordNoFolder;
    const char* recordHint;
    const char* recordPathTooLong;
    const char* unknownOption;      // followed by the option
    const char* optionNeedsValue;   // followed by the option
    const char* threadsOutOfRange;  // followed by the value given
    const char* noPaths;
    const char* seeHelp;
    const char* stopping;
    // printf format of the files done, to change and not begun, in that order.
    const char* stoppedAfter;
    const char* measuring;
    const char* timeLeft;
    // Why a file would be left alone, by platform::Refusal.
    const char* wouldLeaveAlone[8];
    const char* dryRunTotals;   // followed by the count of files to change
    const char* dryRunLeftOut;  // followed by the count of files left alone
    // --recover
    const char* recoverWayRefused;  // followed by the value given
    const char* recoverTakesNoPaths;
    const char* noLeftFiles;
    const char* leftFiles;  // followed by the count
    // printf format of the bytes done and the file's length, each as SizeText gives it.
    const char* doneOf;
    // Why a file was left partly done: killed, its give-back failed, another program let in
    // (followed by its name where known), in work by a running job.
    const char* leftWhy[4];
    const char* recoverHint;
    const char* recoveryWrongKey;
    const char* recoveredWhole;  // followed by the count
    const char* recoveryKept;    // followed by the count
    // Why a file is still left, by RecoveryOutcome::KeptReason.
    const char* const* keptWhy;
    const CompletionWords* completion;
};

extern const CliTexts EnglishTexts;
extern const CliTexts RussianTexts;

// The texts of the user's language: Russian for a Russian locale, English otherwise.
const CliTexts& UserTexts();
