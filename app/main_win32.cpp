#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "app/engine_recovery.h"
#include "forms/opening_path.h"
#include "forms/win32/form.h"
#include "forms/win32/forms.h"
#include "forms/win32/win32_text.h"

namespace {

// From the command line as the system keeps it, in UTF-16: a path with characters outside the
// ANSI code page stays whole.
std::string OpeningPathOfCommandLine() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return {};
    std::vector<std::string> utf8;
    for (int index = 1; index < count; ++index) utf8.push_back(Utf8Of(arguments[index]));
    LocalFree(arguments);
    return OpeningPath(utf8);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        return RunFormsOnPath(OpeningPathOfCommandLine(), EngineRecovery());
    } catch (const std::exception& error) {
        ShowException(error.what());
    } catch (...) {
        ShowException("");
    }
    return 0;
}
