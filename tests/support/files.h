#pragma once

// Building and inspecting test files, the same on every system.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fixture {

using Bytes = std::vector<unsigned char>;

// Paths are UTF-8 on every system, as TargetPath is.
std::string Join(const std::string& folder, const std::string& name);

// The path as the standard library is to open it: as it is on POSIX; on Windows the wide
// \\?\ form, which takes any name and any length.
std::filesystem::path SystemPath(const std::string& path);

// The same folder reached through the computer's administrative share: \\localhost\C$\x for
// C:\x. Throws NotPossible where there is none (POSIX; Windows or Wine without the share).
std::string ThroughShare(const std::string& folder);

// A name relative to the current folder of the current drive, "C:name" (Windows only; throws
// NotPossible elsewhere).
std::string OnCurrentDrive(const std::string& name);

// Throws NotPossible under Wine, which looks every name of a path up in turn: a walk as deep as
// its longest path allows, some 2,000 folders, would take minutes.
void RefuseWhereDeepPathsAreSlow();

// The pattern by which the walk addresses every entry of a folder.
std::string FolderPattern(const std::string& folder);

void MakeFolder(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
// Overwrites part of an existing file.
void WriteBytesAt(const std::string& path, std::uint64_t offset, const Bytes& bytes);
Bytes ReadBytesAt(const std::string& path, std::uint64_t offset, std::size_t count);

// The same seed always gives the same bytes.
Bytes RandomBytes(std::size_t count, std::uint32_t seed);

// What encoding must make of `plain`, found at file offset `offset`: the byte at offset k is
// combined with key byte ((k mod 1024) mod key length).
Bytes Encoded(const Bytes& plain, const std::string& key, std::uint64_t offset = 0);

// Equal contents, or a message that names the lengths and the first byte that differs,
// instead of printing megabytes.
::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected);

}  // namespace fixture
