#include <algorithm>
#include <charconv>
#include <random>
#include <string>

#include "platform/record_file.h"

namespace platform {
namespace {

constexpr std::string_view Suffix = ".record";
constexpr char DeviceMark = '+';

std::string ProcessPart(std::uint64_t process) {
    return std::to_string(process) + "-";
}

// The mark begins the part even where no device is named yet, which tells the name from the
// first version's.
std::string DevicePart(const std::vector<std::uint64_t>& devices) {
    if (devices.empty()) return std::string(1, DeviceMark);
    std::string part;
    for (const std::uint64_t device : devices) {
        char hex[17];
        const auto written = std::to_chars(hex, hex + sizeof hex, device, 16);
        part += DeviceMark;
        part.append(hex, written.ptr);
    }
    return part;
}

// The name less its folder and its suffix.
std::string_view Stem(const std::string& path) {
    const std::size_t start = path.find_last_of("/\\") + 1;
    std::string_view name = std::string_view(path).substr(start);
    if (name.ends_with(Suffix)) name.remove_suffix(Suffix.size());
    return name;
}

}  // namespace

std::string NewRecordName(const std::vector<std::uint64_t>& devices) {
    std::random_device random;
    return ProcessPart(ThisProcessId()) + std::to_string(std::uint64_t{random()} << 32 | random()) +
           DevicePart(devices) + std::string(Suffix);
}

std::string NameWithDevices(const std::string& name, const std::vector<std::uint64_t>& devices) {
    const std::string_view stem = Stem(name);
    return std::string(stem.substr(0, stem.find(DeviceMark))) + DevicePart(devices) +
           std::string(Suffix);
}

bool IsRecordName(const std::string& name) {
    return name.size() > Suffix.size() && name.ends_with(Suffix);
}

bool NamedAfterThisProcess(const std::string& path) {
    return Stem(path).starts_with(ProcessPart(ThisProcessId()));
}

// A name it cannot read may hold any.
bool MayHoldDevice(const std::string& path, std::uint64_t device) {
    std::string_view stem = Stem(path);
    const std::size_t mark = stem.find(DeviceMark);
    if (mark == std::string_view::npos) return true;
    stem.remove_prefix(mark + 1);
    while (!stem.empty()) {
        const std::string_view hex = stem.substr(0, stem.find(DeviceMark));
        std::uint64_t named = 0;
        const auto read = std::from_chars(hex.data(), hex.data() + hex.size(), named, 16);
        if (read.ec != std::errc{} || read.ptr != hex.data() + hex.size() || named == device)
            return true;
        stem.remove_prefix(std::min(hex.size() + 1, stem.size()));
    }
    return false;
}

}  // namespace platform
