#include <windows.h>

// Holds the file its argument names open for reading, sharing it with readers only, until its
// input ends: meanwhile no one can open it for writing, nor without sharing. Answers 'y' on
// its output once it holds the file, 'n' if it cannot.
int main(int argc, char** argv) {
    HANDLE file = argc == 2 ? CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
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
