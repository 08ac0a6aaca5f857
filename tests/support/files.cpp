/*
 * Lays down test files, reads them back and compares them, so that a test can check what a job
 * made of plain bytes: Encoded computes the expected contents and SameBytes reports the first
 * difference. File access goes through SystemPath, so callers pass UTF-8 strings on every system.
 * Functions that need a file already there share OpenExisting, which throws when it cannot open
 * one.
 */
#include "files.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "faults.h"
#include "platform/path_limits.h"

namespace fixture {
namespace {

constexpr std::uint64_t KeyBlock = 1024;

// Binary mode keeps Windows from translating line ends, so offsets and counts are those of the
// bytes on disk.
std::fstream OpenExisting(const std::string& path, std::ios::openmode mode) {
    std::fstream file(SystemPath(path), mode | std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path);
    return file;
}

}  // namespace

// The Windows forms are made in faults_win32.cpp, with the system's calls.
#ifndef _WIN32
std::filesystem::path SystemPath(const std::string& path) {
    return path;
}

std::string ThroughShare(const std::string&) {
    throw NotPossible("POSIX paths have no share form");
}

std::string OnCurrentDrive(const std::string&) {
    throw NotPossible("POSIX paths have no drives");
}

void RefuseWhereDeepPathsAreSlow() {}
#endif

std::string Join(const std::string& folder, const std::string& name) {
    return folder + platform::PathSeparator + name;
}

std::string FolderPattern(const std::string& folder) {
    return Join(folder, "*.*");
}

// Makes one level only: the parent must exist, and a folder already there is no error.
void MakeFolder(const std::string& path) {
    std::filesystem::create_directory(SystemPath(path));
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream file(SystemPath(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed through the write, so this one check covers both.
    if (!file) throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
    std::fstream file = OpenExisting(path, std::ios::in);
    file.seekg(0, std::ios::end);
    auto size = static_cast<std::size_t>(file.tellg());
    file.seekg(0);
    Bytes bytes(size);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
}

void WriteBytesAt(const std::string& path, std::uint64_t offset, const Bytes& bytes) {
    // Asking for in as well as out keeps the existing contents; out alone would empty the file.
    std::fstream file = OpenExisting(path, std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write into " + path);
}

Bytes ReadBytesAt(const std::string& path, std::uint64_t offset, std::size_t count) {
    std::fstream file = OpenExisting(path, std::ios::in);
    file.seekg(static_cast<std::streamoff>(offset));
    Bytes bytes(count);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // A range running past the end comes back short: 100 bytes asked at offset 90 of a 96-byte
    // file give 6.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(generator());
    return bytes;
}

Bytes Encoded(const Bytes& plain, const std::string& key, std::uint64_t offset) {
    Bytes encoded(plain);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // The key starts afresh at each multiple of KeyBlock, even in mid-key: with a 5-byte key,
        // offset 1023 takes key[3] and offset 1024 takes key[0], not key[4]. The key must not be
        // empty when there are bytes to encode.
        std::uint64_t k = offset + i;
        encoded[i] ^= static_cast<unsigned char>(key[(k % KeyBlock) % key.size()]);
    }
    return encoded;
}

::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " bytes where " << expected.size() << " were expected";
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "byte " << i << " of " << actual.size() << " is " << int{actual[i]}
                   << ", expected " << int{expected[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace fixture
