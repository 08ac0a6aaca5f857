#pragma once

#include <string>
#include <string_view>

// A name as every front end shows it: as it is when each of its characters can be shown;
// otherwise in the shell's quoted form that ls and the other coreutils print ('a'$'\n''b'),
// which pasted into a shell gives back the very bytes. Control characters (C0, DEL, C1),
// invalid UTF-8 and a line end would otherwise reach the terminal raw or forge a line.
std::string ShownName(std::string_view name);
