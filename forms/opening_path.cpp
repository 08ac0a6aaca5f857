#include "forms/opening_path.h"

std::string OpeningPath(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (!argument.empty() && argument.front() != '-') return argument;
    return {};
}
