#include "bench_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "engine/encode_job.h"

namespace fs = std::filesystem;

double MedianOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

std::string ScratchFolder(const std::string& name) {
    fs::path folder = fs::temp_directory_path() / ("vespra-bench-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

void WriteFile(const std::string& path, std::size_t size, unsigned seed) {
    std::vector<unsigned char> chunk(std::min<std::size_t>(size, 1 << 20));
    std::mt19937 random(seed);
    for (auto& byte : chunk) byte = static_cast<unsigned char>(random());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    for (std::size_t done = 0; done < size;) {
        std::size_t count = std::min(chunk.size(), size - done);
        if (write(fd, chunk.data(), count) != static_cast<ssize_t>(count)) {
            throw std::runtime_error("cannot write " + path);
        }
        done += count;
    }
    close(fd);
}

// Names made with a prefix and a number; concatenating them with operator+ trips a false
// -Wrestrict warning of g++ 12 at -O3.
std::string Numbered(char prefix, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%d", prefix, number);
    return name;
}

std::vector<std::string> MakeTree(const std::string& root, int count, std::size_t size) {
    constexpr int FilesPerFolder = 100;
    constexpr int FoldersPerParent = 10;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        int folder = i / FilesPerFolder;
        fs::path parent = fs::path(root) / Numbered('d', folder / FoldersPerParent) /
                          Numbered('e', folder % FoldersPerParent);
        if (i % FilesPerFolder == 0) fs::create_directories(parent);
        paths.push_back((parent / Numbered('f', i)).string());
        WriteFile(paths.back(), size, static_cast<unsigned>(i));
    }
    return paths;
}

std::string FolderPattern(const std::string& folder) {
    return folder + platform::PathSeparator + "*.*";
}

void RunJob(const std::string& target, const std::string& key) {
    std::strncpy(TargetPath, target.c_str(), sizeof TargetPath - 1);
    Key = key;
    EncodeThreadProc(nullptr);
}

void RemoveTree(const std::string& root) {
    fs::remove_all(root);
}
