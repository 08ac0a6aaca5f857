#pragma once

#include <optional>
#include <string>

#include "forms/main_window_view.h"

// The password dialog as both a job's start and a recovery ask it.
struct TypedPasswords {
    std::string first;  // as typed, UTF-8
    // The confirmation is the same and the key rule takes it; when not, the window has said that
    // the passwords do not match.
    bool agreed = false;
};

// Both boxes emptied, the dialog shown; none when it was closed without OK.
std::optional<TypedPasswords> AskPasswordsTwice(MainWindowView& view);
