#pragma once

#include <string>
#include <string_view>

#include "engine/utf8.h"

// A name as every front end shows it, in the quoted form of the shell that ls prints with
// --quoting-style=shell-escape ('a b', "it's", 'a'$'\n''b'): pasted into a shell it gives back
// the very bytes. Characters the display cannot show are escaped, and so are control characters
// (C0, DEL, C1), line and paragraph separators and the bidirectional controls, which would
// otherwise drive the terminal, forge a line or turn round the text beside them.

// How the display reads the character at the start of a name's bytes: the character where it
// can show it, none where it cannot; the bytes it spans, at least one and at most all.
using CharacterReader = Utf8Character (*)(std::string_view bytes);

enum class NameQuoting {
    // Quoted only where something is escaped: a window, whose names are read, not pasted into a
    // shell, and often hold spaces.
    WhereEscaped,
    // Quoted wherever a shell would read the name as anything else: spaces, the shell's
    // metacharacters, quotes.
    ForShell,
};

// The display names are shown on, set by the front end at its start, before any job: UTF-8,
// quoted only where escaped, unless set otherwise. A character the display can show is given
// in UTF-8.
void ShowNamesAs(CharacterReader read, NameQuoting quoting);

std::string ShownName(std::string_view name);
