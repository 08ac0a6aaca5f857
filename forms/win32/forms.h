#pragma once

#include <string>

#include "forms/left_files_question.h"

// Start-up: creates the five forms in their order, makes the main window the engine's display,
// shows it and runs the message loop until it has closed. Returns the exit code.
int RunForms();
// The same, with the main window opened on the path the program was started with (UTF-8), and
// the question about files left partly done asked once the window shows.
int RunFormsOnPath(const std::string& openingPath, const RecoveryCalls& recovery = {});
