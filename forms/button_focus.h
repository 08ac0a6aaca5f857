#pragma once

#include "forms/main_window_view.h"

// Button1 is disabled while a job is prepared and while it stops. A disabled button passes the
// focus on, to the path box with its whole text selected, where the next key, such as a second
// press of Space meant for the button, would replace the path. So no control has the keys
// while it is disabled, and the button has them back when it is enabled.
void DisableButton(MainWindowView& view);
void EnableButtonWithFocus(MainWindowView& view);
