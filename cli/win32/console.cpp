#include "cli/console.h"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "engine/utf8.h"
#include "platform/win32/long_path.h"

namespace console {
namespace {

// The first call measures and the second fills a string of that length. The size is passed
// explicitly, so no terminator is counted: the two bytes of "é" become one unit. Empty text
// returns early because the Windows call fails on a size of 0.
std::wstring Utf16Of(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8Of(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The first error writing stdout met.
DWORD OutputError = ERROR_SUCCESS;

// A console shows UTF-16 whatever its code page; a file or a pipe gets the UTF-8 bytes.
// Returns the error that stopped the write, or ERROR_SUCCESS.
DWORD WriteTo(HANDLE handle, std::string_view text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    if (IsConsole(handle)) {
        const std::wstring wide = Utf16Of(text);
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                           nullptr)) {
            return GetLastError();
        }
        return ERROR_SUCCESS;
    }
    // WriteFile may take fewer bytes than asked, so the rest is tried again: with 4 of 10 bytes
    // written, 6 remain. A write of 0 bytes counts as a fault, or the loop would never end.
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
            return GetLastError();
        }
        if (written == 0) return ERROR_WRITE_FAULT;
        text.remove_prefix(written);
    }
    return ERROR_SUCCESS;
}

}  // namespace

// Never returns an empty string: when the system has no text for the error, its number is told
// instead. FinishOutput relies on this, as its own empty result means success.
std::string SystemMessage(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A failed lookup leaves text null and length 0, which gives an empty message; LocalFree
    // accepts null.
    std::wstring message(text != nullptr ? text : L"", length);
    LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L'.' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) return "error " + std::to_string(error);
    return Utf8Of(message);
}

namespace {

HANDLE OpenConsole(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// False when the read ended without a line: Ctrl+C, or the console went away.
bool ReadConsoleLine(HANDLE input, std::wstring& line) {
    wchar_t unit = 0;
    for (;;) {
        DWORD got = 0;
        // A read cut short either fails or succeeds with 0 units. What was collected before stays
        // in line, so the caller must not use it after false.
        if (!ReadConsoleW(input, &unit, 1, &got, nullptr) || got == 0) return false;
        if (unit == L'\n') return true;
        // Enter arrives as "\r\n": the first unit is dropped here and the second ends the line.
        if (unit != L'\r') line.push_back(unit);
    }
}

}  // namespace

std::vector<std::string> Arguments(int, char*[]) {
    // The narrow arguments are in the ANSI code page, which cannot hold every name.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Index 0 is the program's own name.
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
    LocalFree(wide);
    return arguments;
}

// A handle is no number a file the job opens could take, and a pipe whose reader went away
// fails the write without ending the program.
void TakeStandardStreams() {}

namespace {

void WriteStream(DWORD stream, std::string_view text) {
    const DWORD error = WriteTo(GetStdHandle(stream), text);
    // A program started without the stream has nothing to tell there.
    if (OutputError == ERROR_SUCCESS && error != ERROR_INVALID_HANDLE) OutputError = error;
}

}  // namespace

void WriteOut(std::string_view text) {
    WriteStream(STD_OUTPUT_HANDLE, text);
}

std::string FinishOutput() {
    if (OutputError == ERROR_SUCCESS) return {};
    return SystemMessage(OutputError);
}

void WriteError(std::string_view text) {
    WriteStream(STD_ERROR_HANDLE, text);
}

// The rest of the line is blanked in the console's buffer, up to its last column; the cursor
// stays after the text.
void ShowErrorLine(std::string_view line) {
    WriteError("\r" + std::string(line));
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!GetConsoleScreenBufferInfo(error, &screen)) return;
    const int rest = screen.dwSize.X - screen.dwCursorPosition.X;
    DWORD blanked = 0;
    if (rest > 0) {
        FillConsoleOutputCharacterW(error, L' ', static_cast<DWORD>(rest), screen.dwCursorPosition,
                                    &blanked);
    }
}

bool ErrorIsTerminal() {
    return IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

std::size_t ErrorTerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen)) return 80;
    // Both edges are inclusive: 0 to 119 is 120 columns. The visible window is measured, not the
    // buffer, which can be wider.
    const int columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 80;
}

// The console shows each character of the texts and sizes here in one column.
std::size_t Columns(std::string_view text) {
    std::size_t columns = 0;
    while (!text.empty()) {
        // Steps by whole characters, so four Cyrillic letters in 8 bytes count as 4. The loop ends
        // only if each decoded length is at least 1.
        text.remove_prefix(DecodeUtf8(text).length);
        ++columns;
    }
    return columns;
}

void UseUserLocale() {}

// The console shows UTF-16.
bool CanShowRussian() {
    return true;
}

bool UserLocaleIsRussian() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN;
}

HiddenLine ReadHiddenLine(std::string_view prompt, std::string_view) {
    const HANDLE input = OpenConsole(L"CONIN$");
    if (input == INVALID_HANDLE_VALUE) return {};
    DWORD shown = 0;
    if (!GetConsoleMode(input, &shown)) {
        CloseHandle(input);
        return {};
    }
    const HANDLE output = OpenConsole(L"CONOUT$");
    if (output != INVALID_HANDLE_VALUE) WriteTo(output, prompt);
    // Line input keeps Backspace working and processed input lets Ctrl+C interrupt, whatever mode
    // the console was in.
    SetConsoleMode(input,
                   (shown | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
    std::wstring typed;
    HiddenLine line{LineStatus::Interrupted, {}};
    if (ReadConsoleLine(input, typed)) line = {LineStatus::Read, Utf8Of(typed)};
    // The mode belongs to the console and outlives this handle, so it is restored after an
    // interrupted read too; otherwise later typing would stay invisible.
    SetConsoleMode(input, shown);
    if (output != INVALID_HANDLE_VALUE) {
        // The Enter that ended the line was not echoed either.
        WriteTo(output, "\n");
        CloseHandle(output);
    }
    CloseHandle(input);
    return line;
}

std::string CanonicalPath(const std::string& path) {
    const std::wstring name = platform::win32::LongPath(path.c_str());
    if (name.empty()) return {};
    // Opened for no access at all, so that a file in use elsewhere opens too; a folder needs
    // backup semantics.
    const HANDLE file =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::wstring final(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(
        file, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    CloseHandle(file);
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed. Either way only a value below the buffer's size is a path.
    if (length == 0 || length >= final.size()) return {};
    final.resize(length);
    return Utf8Of(final);
}

std::FILE* BinaryStandardInput() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE || _fileno(stdin) < 0) return nullptr;
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

std::FILE* OpenToRead(const std::string& path) {
    const std::wstring name = platform::win32::LongPath(path.c_str());
    return name.empty() ? nullptr : _wfopen(name.c_str(), L"rb");
}

}  // namespace console
