#pragma once

#include <string>
#include <vector>

// The path a main window opens with, from the program's arguments after its own name (UTF-8),
// as a file manager gives them when it opens a file or folder with the program or one is
// dropped on its icon: the first argument that is not an option. The window has no options,
// so those (beginning with '-') are passed over, and so is every argument after the path;
// "--" ends the options, as file managers write it before a name that begins with '-'.
// Empty when there is none; the window then opens with its initial text.
std::string OpeningPath(const std::vector<std::string>& arguments);

// A path longer than the path box holds (boxUnits UTF-16 units, as both boxes count), as the
// box shows it: shortened in its middle with "…". Cut to the box, it might name one of its
// parent folders; shown so, the user sees that it came, and the window takes the text for
// naming nothing until it is changed, so that «ПУСК» gives the usual message.
std::string PathBoxTextOf(const std::string& path, int boxUnits);
