/*
 * Runs vespra-cli as a process of its own for the benchmark. The constructor reads its help once,
 * records as text why it or its thread option cannot be used, and stores the key in a scratch file
 * that lasts as long as the object. CliContender turns these reasons into an unavailable
 * contender, or else into one that calls Run.
 */
#include "cli_program.h"

#include <cstdio>
#include <fstream>

#include "bench_os.h"
#include "bench_support.h"
#include "platform/path_limits.h"

CliProgram::CliProgram(std::string path, const std::string& key) : path_(std::move(path)) {
    if (path_.empty()) {
        unavailable_ = "no vespra-cli given to the benchmark";
        threadsUnavailable_ = unavailable_;
        return;
    }
    // A program that cannot be started gives empty output and so ends in the same branch as one
    // without the option.
    const std::string help = OutputOf({path_, "--help"});
    if (help.find("--password-file") == std::string::npos) {
        unavailable_ = path_ + " --help names no --password-file";
        threadsUnavailable_ = unavailable_;
        return;
    }
    // Bars only the contenders that ask for a number of threads; the others still run.
    if (help.find("--threads") == std::string::npos)
        threadsUnavailable_ = "this vespra-cli has no --threads option";
    keyFolder_ = ScratchFolder("key");
    keyFile_ = keyFolder_ + platform::PathSeparator + "key.txt";
    std::ofstream(keyFile_) << key << '\n';
}

CliProgram::~CliProgram() {
    // The name is empty when the constructor gave up before making the folder.
    if (!keyFolder_.empty()) RemoveTree(keyFolder_);
}

std::vector<std::string> CliProgram::Arguments(const std::vector<std::string>& targets,
                                               int threads) const {
    std::vector<std::string> arguments = {path_, "--quiet", "--password-file", keyFile_};
    if (threads > 0) {
        arguments.push_back("--threads");
        arguments.push_back(std::to_string(threads));
    }
    // By convention this ends the options, so a target that begins with a dash is still taken as a
    // path.
    arguments.push_back("--");
    arguments.insert(arguments.end(), targets.begin(), targets.end());
    return arguments;
}

// A job that fails is told, once: its time would measure something else.
void CliProgram::Run(const std::vector<std::string>& targets, int threads) const {
    static bool told = false;
    if (!RunQuietly(Arguments(targets, threads)) && !told) {
        std::fprintf(stderr, "vespra-cli ended with an error over %s: times measure a failure\n",
                     targets.front().c_str());
        told = true;
    }
}

Contender CliContender(const std::string& name, const CliProgram& cli,
                       const std::vector<std::string>& targets, int threads) {
    const std::string& unavailable = threads > 0 ? cli.ThreadsUnavailable() : cli.Unavailable();
    if (!unavailable.empty()) return {name, {}, unavailable};
    // Holds cli by reference, so the CliProgram must outlive the contender; the targets are
    // copied.
    return {name, [&cli, targets, threads] { cli.Run(targets, threads); }, ""};
}
