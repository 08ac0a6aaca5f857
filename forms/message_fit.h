#pragma once

#include <functional>
#include <string>
#include <string_view>

// A message box breaks its lines at blanks, and a file name deep in a tree has none: the
// completion message would run off the screen, or be cut at its edge where the names differ.
// So every word wider than a line of the box is shortened in its middle with "…", keeping its
// beginning and more of its end, where a name tells one file from another. Texts are UTF-8;
// pixelsOf gives a word's width in the box's font.
std::string FitWordsToWidth(std::string_view text, int widestLine,
                            const std::function<int(std::string_view word)>& pixelsOf);

// One word shortened so, when pixelsOf finds it wider than widest.
std::string FitWordToWidth(std::string_view word, int widest,
                           const std::function<int(std::string_view word)>& pixelsOf);

// The widest line a message box holds on a work area this many pixels wide, in every
// system's box.
int WidestMessageLine(int workAreaWidth);
