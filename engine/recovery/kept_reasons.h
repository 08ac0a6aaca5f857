#pragma once

// Why a recovery (engine/recovery/) left a file as it was, in Russian: the windows' words, and the
// command line's in a Russian locale.

#include "engine/recovery/recovery.h"

inline constexpr int KeptReasons = static_cast<int>(RecoveryOutcome::KeptReason::LetIn) + 1;

// By KeptReason.
extern const char* const RussianKeptReasons[KeptReasons];
