/*
 * Makes the long-named files by padding each numbered ending with the letter n to the wanted
 * length.
 */
#include "long_names.h"

#include "faults.h"
#include "files.h"

std::vector<std::string> MakeHeldFilesWithLongNames(const std::string& folder) {
    std::vector<std::string> ends;
    for (int index = 1; index <= 15; ++index) {
        const std::string end = (index < 10 ? "-0" : "-") + std::to_string(index) + ".bin";
        const std::string name = std::string((index % 2 == 0 ? 242 : 122) - end.size(), 'n') + end;
        const std::string path = fixture::Join(folder, name);
        fixture::WriteBytes(path, {'h', 'e', 'l', 'd'});
        // Made read-only last, as the write before it needs a writable file.
        fixture::MakeReadOnly(path);
        ends.push_back(end);
    }
    return ends;
}
