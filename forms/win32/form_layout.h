#pragma once

#include <windows.h>

// Places a form made from its template as the template's numbers say, taken as pixels at 96
// pixels per inch and scaled to the form's screen: each control's place and size, the client
// area's size, and the form's first screen position. The dialog manager alone would read them
// as dialog units, which depend on the font.
void PlaceInPixels(HWND form, int templateId);

// Pixels at 96 pixels per inch as many on the window's screen, the same size to the eye.
int ScaledToScreen(HWND window, int pixels);
