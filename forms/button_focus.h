#pragma once

#include "forms/main_window_view.h"

// Button1 is disabled while a job is prepared and while it stops. A disabled button passes the
// focus on, to the path box with its whole text selected, where the next key, such as a second
// press of Space meant for the button, would replace the path. So no control has the keys
// while it is disabled.
void DisableButton(MainWindowView& view);

// The worker enables the button as its job begins and again before its completion message.
// The keyboard user who started with Space stops with Space: a job that begins has the button
// with the keys. A stopped job's button reads "ПУСК" then, and is enabled without them: a
// second Space meant for the stop would start a new job over the one completing; the
// completion message takes the keys next.
void EnableButtonForTheJob(MainWindowView& view);

// Every message that ends a job, a recovery or a start that goes no further leaves the focus in
// the path box, its whole text selected, where the user names the next file or folder. A Space
// that dismissed the message is spent on it, so the path stays.
void ShowEndingMessage(MainWindowView& view, const char* text, const char* title);
void FocusThePathBox(MainWindowView& view);
