/*
 * Takes the same measurements through the Win32 API, with the loops and the copy inside this
 * process. Files are opened by OpenForRewrite, and At carries the offset of a transfer, so no
 * handle has to be moved back. What would need another program or a cold cache returns its failure
 * value at once. The one process started is this program itself: PeakKibOfJobOver waits for it and
 * reads its peak from the exit code that PeakOfJobExitCode supplies.
 */
#include "bench_os.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "bench_support.h"

namespace {

// The share mode of 0 makes the opening fail while another handle has the file open for reading or
// writing, and keeps others out until the handle is closed. A missing file is not created.
HANDLE OpenForRewrite(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Splits the offset into two 32-bit halves: 5 GiB, 0x140000000, becomes Offset 0x40000000 and
// OffsetHigh 1. On a handle opened without FILE_FLAG_OVERLAPPED the transfer still finishes before
// the call returns; only its position is taken from here.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

void RewriteInChunks(const std::string& path) {
    static std::vector<unsigned char> chunk(ChunkSize);
    HANDLE file = OpenForRewrite(path);
    std::uint64_t offset = 0;
    for (DWORD got = 0;; offset += got) {
        OVERLAPPED readAt = At(offset);
        // With an OVERLAPPED, reading at the end of the file fails with ERROR_HANDLE_EOF instead
        // of succeeding with 0 bytes, so both cases end the loop.
        if (!ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, &readAt) ||
            got == 0) {
            break;
        }
        XorChunkWithKey(chunk.data(), got);
        OVERLAPPED writeAt = At(offset);
        DWORD written = 0;
        if (!WriteFile(file, chunk.data(), got, &written, &writeAt) || written != got) break;
    }
    CloseHandle(file);
}

const char* const CopyInPlaceName = "dd-like 1 MiB copy in place";

// dd's loop: no process to start, which under Wine would weigh more than the copy.
bool CopyInPlace(const std::string& path) {
    // The same 1 MiB as dd's bs=1M; being static, it is allocated in the first run only.
    static std::vector<unsigned char> chunk(1 << 20);
    HANDLE file = OpenForRewrite(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool copied = true;
    for (std::uint64_t offset = 0;;) {
        OVERLAPPED readAt = At(offset);
        DWORD got = 0;
        if (!ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, &readAt)) {
            // Reaching the end is the expected failure and means a full copy; another read error
            // makes the result false.
            copied = GetLastError() == ERROR_HANDLE_EOF;
            break;
        }
        if (got == 0) break;
        OVERLAPPED writeAt = At(offset);
        DWORD written = 0;
        if (!WriteFile(file, chunk.data(), got, &written, &writeAt) || written != got) {
            copied = false;
            break;
        }
        offset += got;
    }
    CloseHandle(file);
    return copied;
}

void MinimalLoop(std::span<const std::string> paths) {
    unsigned char data[4096];
    for (const auto& path : paths) {
        HANDLE file = OpenForRewrite(path);
        DWORD got = 0;
        if (ReadFile(file, data, sizeof data, &got, nullptr) && got > 0) {
            XorChunkWithKey(data, got);
            // The read without an OVERLAPPED has moved the file pointer, so the write states
            // offset 0.
            OVERLAPPED start = At(0);
            DWORD written = 0;
            WriteFile(file, data, got, &written, &start);
        }
        CloseHandle(file);
    }
}

// Not offered here: what needs a cold cache is measured on Linux only.
bool EvictFromCache(const std::string&) {
    return false;
}

// Other programs are measured on Linux only.
bool RunQuietly(const std::vector<std::string>&) {
    return false;
}

// For CliProgram the empty text means a help without --password-file, so it marks itself
// unavailable.
std::string OutputOf(const std::vector<std::string>&) {
    return {};
}

long PeakKibOfProgram(const std::vector<std::string>&) {
    return -1;
}

// The fresh process reports its own peak as its exit code: Wine keeps no counters of a
// process that has ended.
long PeakKibOfJobOver(const std::string& path) {
    char self[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // The quotes keep a path with spaces in one argument.
    std::string command =
        "\"" + std::string(self) + "\" " + PeakOfJobArgument + " \"" + path + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    // Before the process has ended, GetExitCodeProcess would give STILL_ACTIVE, not the peak.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD peakKib = 0;
    bool exited = GetExitCodeProcess(process.hProcess, &peakKib);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A child that returned -1 shows up as 4294967295; the cast turns it back into -1.
    return exited ? static_cast<int>(peakKib) : -1;
}

int PeakOfJobExitCode() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    // The counter is in bytes: 52428800 becomes 51200 KiB.
    return static_cast<int>(counters.PeakWorkingSetSize / 1024);
}
