#pragma once

#include <string>
#include <vector>

#include "bench_support.h"

// vespra-cli as users run it from a script: a whole process over its targets, quiet, the
// password from a file outside them.
class CliProgram {
  public:
    // An empty path: no vespra-cli was given, and every run is unavailable.
    CliProgram(std::string path, const std::string& key);
    ~CliProgram();
    CliProgram(const CliProgram&) = delete;
    CliProgram& operator=(const CliProgram&) = delete;

    // Empty where it can run; otherwise why not.
    const std::string& Unavailable() const { return unavailable_; }
    // Why it cannot be told how many threads to use, empty where it can (--threads).
    const std::string& ThreadsUnavailable() const { return threadsUnavailable_; }

    // One job over the targets, on this many threads or as many as it takes by default (0).
    void Run(const std::vector<std::string>& targets, int threads = 0) const;
    std::vector<std::string> Arguments(const std::vector<std::string>& targets,
                                       int threads = 0) const;

  private:
    std::string path_;
    std::string keyFolder_;
    std::string keyFile_;
    std::string unavailable_;
    std::string threadsUnavailable_;
};

// A job of the program as one contender of a comparison, unavailable where it cannot run (or
// cannot be given the threads).
Contender CliContender(const std::string& name, const CliProgram& cli,
                       const std::vector<std::string>& targets, int threads = 0);
