#include <windows.h>

#include <exception>

#include "forms/win32/form.h"
#include "forms/win32/forms.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        return RunForms();
    } catch (const std::exception& error) {
        ShowException(error.what());
    } catch (...) {
        ShowException("");
    }
    return 0;
}
