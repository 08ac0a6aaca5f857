#pragma once

#include <windows.h>

#include <string>

// A password box takes only the characters that have a byte in the key (forms/key_rule.h):
// one typed or pasted without one is refused.
void AcceptOnlyKeyCharacters(HWND box);

// The key's bytes of a box's text; none for a text the box would not have taken.
std::string KeyBytesOf(HWND box);
