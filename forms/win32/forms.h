#pragma once

// Start-up: creates the five forms in their order, makes the main window the engine's display,
// shows it and runs the message loop until it has closed. Returns the exit code.
int RunForms();
