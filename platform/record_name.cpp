#include <random>
#include <string>

#include "platform/record_file.h"

namespace platform {
namespace {

constexpr std::string_view Suffix = ".record";

std::string ProcessPart(std::uint64_t process) {
    return std::to_string(process) + "-";
}

}  // namespace

std::string NewRecordName() {
    std::random_device random;
    return ProcessPart(ThisProcessId()) + std::to_string(std::uint64_t{random()} << 32 | random()) +
           std::string(Suffix);
}

bool IsRecordName(const std::string& name) {
    return name.size() > Suffix.size() && name.ends_with(Suffix);
}

bool NamedAfterThisProcess(const std::string& path) {
    const std::size_t name = path.find_last_of("/\\") + 1;
    return std::string_view(path).substr(name).starts_with(ProcessPart(ThisProcessId()));
}

}  // namespace platform
