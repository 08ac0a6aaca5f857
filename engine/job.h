#pragma once

// The state of the one job and the operations by which the engine shows it on the main
// window. The user interface thread fills TargetPath and Key before it starts a worker; while
// the worker is in either pass it changes nothing but StopRequested.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/path_limits.h"
#include "platform/thread.h"

inline constexpr std::uint32_t BlockSize = 1024;
inline constexpr std::uint32_t ProgressLimit = 32767;

inline constexpr const char* CaptionStart = "ПУСК";
inline constexpr const char* CaptionStop = "СТОП";

// The longest path the main window's box takes, in UTF-16 units: TargetPath holds it with the
// separator and "*.*" after it, a unit being at most three bytes of UTF-8.
inline constexpr std::size_t MaxPathBoxCharacters = 500;
static_assert(MaxPathBoxCharacters * 3 + 4 < platform::PathCapacity);

// A file path, or a folder path followed by the separator and "*.*".
extern char TargetPath[platform::PathCapacity];
// The password's bytes in the Windows-1251 code page.
extern std::string Key;
extern std::atomic<std::int32_t> StopRequested;
extern std::int32_t MeasurePass;
extern std::uint32_t TotalSize;
// The whole length the measuring pass found, which TotalSize holds only modulo 2^32: the bar is
// scaled from it.
extern std::uint64_t TotalLength;
extern std::int32_t BlocksPerStep;
extern std::int32_t BlockCount;
extern platform::ThreadHandle WorkerThread;

// Carried out by the main window. Each call has taken effect on the window when it returns.
// Texts are UTF-8.
class JobDisplay {
  public:
    virtual void EnableButton() = 0;
    virtual void SetButtonCaption(const char* text) = 0;
    virtual void SetProgressMinimum(int value) = 0;
    virtual void SetProgressMaximum(int value) = 0;
    virtual int ProgressMaximum() = 0;
    virtual void StepProgress(int delta) = 0;
    virtual void SetProgressPosition(int value) = 0;
    virtual void ShowMessage(const char* text, const char* title) = 0;

  protected:
    ~JobDisplay() = default;
};

// The window the engine reports to; set once at start-up.
extern JobDisplay* JobWindow;

// Puts every variable back to its value at program start (JobWindow excepted).
void ResetJobState();
