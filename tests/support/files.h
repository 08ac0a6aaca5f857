#pragma once

// Building and inspecting test files, the same on every system.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fixture {

using Bytes = std::vector<unsigned char>;

std::string Join(const std::string& folder, const std::string& name);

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
