#pragma once

#include "engine/recovery/recovery.h"
#include "forms/left_files_question.h"

// What the window asks about at start-up: the records the engine finds, recovered by it.
inline RecoveryCalls EngineRecovery() {
    return {ListLeftFiles, RecoverLeftFiles};
}
