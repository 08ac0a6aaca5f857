// vespra-cli as the process tests run it when they must act at one point of a job: held at the
// nth time it reaches the place VESPRA_PAUSE_AT names ("file:2", "window:3", "write:3",
// "giveback:1"), it writes "held OFFSET\n" to the socket whose descriptor VESPRA_PAUSE_SOCKET
// gives, and goes on once a byte comes back or the test's end of the socket closes. Built for the
// tests only: the program users run has no way to be held.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "cli/console.h"
#include "cli/program.h"
#include "job_pause.h"

namespace {

using Place = platform::PausePlace;

void TellAndWait(int socket, std::uint64_t offset) {
    const std::string held = "held " + std::to_string(offset) + "\n";
    if (write(socket, held.data(), held.size()) != static_cast<ssize_t>(held.size())) return;
    char answer = 0;
    while (read(socket, &answer, 1) < 0) {
    }
}

std::unique_ptr<fixture::JobPause> PauseAsAsked() {
    const char* at = std::getenv("VESPRA_PAUSE_AT");
    const char* socket = std::getenv("VESPRA_PAUSE_SOCKET");
    if (at == nullptr || socket == nullptr) return nullptr;
    static const std::map<std::string, Place> places = {{"file", Place::BeforeFile},
                                                        {"window", Place::BeforeWindow},
                                                        {"write", Place::BeforeWrite},
                                                        {"giveback", Place::BeforeGiveBackWindow}};
    const std::string asked = at;
    const auto colon = asked.find(':');
    const auto place = places.find(asked.substr(0, colon));
    if (colon == std::string::npos || place == places.end()) std::abort();
    const int fd = std::atoi(socket);
    return std::make_unique<fixture::JobPause>(
        fixture::JobPause::Point{place->second, std::atoi(asked.c_str() + colon + 1)},
        [fd](std::uint64_t offset) { TellAndWait(fd, offset); });
}

}  // namespace

int main(int argc, char* argv[]) {
    const auto pause = PauseAsAsked();
    return RunCommandLine(console::Arguments(argc, argv));
}
