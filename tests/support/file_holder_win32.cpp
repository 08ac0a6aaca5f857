#include <windows.h>

#include <string>
#include <string_view>

namespace {

// The command line is the quoted program and the quoted path, and a path holds no quote: the
// path is what the third and fourth quotes enclose.
std::wstring PathArgument() {
    std::wstring_view line = GetCommandLineW();
    std::size_t quote = std::wstring_view::npos;
    std::size_t quotes[4];
    for (std::size_t& found : quotes) {
        found = quote = line.find(L'"', quote + 1);
        if (found == std::wstring_view::npos) return {};
    }
    return std::wstring(line.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1));
}

}  // namespace

// Holds the file its argument names open for reading, sharing it with readers only, until its
// input ends: meanwhile no one can open it for writing, nor without sharing. Answers 'y' on
// its output once it holds the file, 'n' if it cannot.
int main() {
    const std::wstring path = PathArgument();
    HANDLE file = !path.empty() ? CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                : INVALID_HANDLE_VALUE;
    char held = file != INVALID_HANDLE_VALUE ? 'y' : 'n';
    DWORD count = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &held, 1, &count, nullptr);
    char ignored = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &ignored, 1, &count, nullptr) && count > 0) {
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return 0;
}
