#pragma once

#include <string>
#include <vector>

// The path a main window opens with, from the program's arguments after its own name (UTF-8),
// as a file manager gives them when it opens a file or folder with the program or one is
// dropped on its icon: the first argument that is not an option. The window has no options,
// so those (beginning with '-') are passed over, and so is every argument after the path.
// Empty when there is none; the window then opens with its initial text.
std::string OpeningPath(const std::vector<std::string>& arguments);
