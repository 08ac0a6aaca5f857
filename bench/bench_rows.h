#pragma once

// The rows of the engine benchmark, each a comparison of whole jobs, in this process and
// through vespra-cli, with what the system allows.

#include <string>
#include <vector>

class CliProgram;

inline constexpr const char* BenchKey = "k3y";

// One 1 GiB file rewritten in place in three states of the page cache.
void BenchLargeFile(const CliProgram& cli);

// A folder of large files read from the disk, on the default threads and on one.
void BenchLargeFilesOnDisk(const CliProgram& cli);

// A tree of small files against the minimal loops on one thread, eight and every core;
// returns the median time of the job in this process.
double BenchSmallFiles(const CliProgram& cli, const std::string& folder,
                       const std::vector<std::string>& paths, const std::string& title);

// Many jobs of one small file each, as a script makes them, against dd on the same files.
void BenchOneFileJobs(const CliProgram& cli);

// Peak memory of a job's own process over few files and over many.
void BenchMemory(const CliProgram& cli, const std::string& fewFolder,
                 const std::string& manyFolder);
