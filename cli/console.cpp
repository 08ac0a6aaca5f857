/*
 * Reads a file's first line as raw bytes, less its LF or CRLF; an empty file gives an empty
 * string, a failed open or read gives none.
 */
#include "cli/console.h"

namespace console {

std::optional<std::string> FirstLineOf(const std::string& path) {
    std::FILE* file = OpenToRead(path);
    if (file == nullptr) return std::nullopt;
    std::string line;
    int byte = 0;
    while ((byte = std::fgetc(file)) != EOF && byte != '\n')
        line.push_back(static_cast<char>(byte));
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace console
