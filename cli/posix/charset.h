#pragma once

#include <string>
#include <string_view>

// The terminal's character set, taken from the locale: UTF-8 texts converted to it for the
// terminal, and what is typed there back to UTF-8. Where the set is UTF-8 or plain ASCII,
// both are the text as it is.
namespace console {

std::string ForTerminal(std::string_view text);
std::string FromTerminal(const std::string& text);

}  // namespace console
