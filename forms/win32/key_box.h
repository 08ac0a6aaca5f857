#pragma once

#include <windows.h>

#include <string>

// A password box takes only the characters that have a byte in the key (engine/key_rule.h):
// one typed or pasted without one is refused.
void AcceptOnlyKeyCharacters(HWND box);

// A box's text in UTF-8, as the job plan takes a password.
std::string PasswordOf(HWND box);
