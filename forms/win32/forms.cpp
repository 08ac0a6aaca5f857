/*
 * Creates the program's windows as locals, runs the message loop over them and lets them go on
 * return. The application window comes first because the main form is built on it, and the main
 * form's handle is then given to the four dialogs. Destruction runs in the reverse order, dialogs
 * first.
 */
#include "forms/win32/forms.h"

#include <windows.h>

#include <commctrl.h>

#include "forms/win32/Dabout.h"
#include "forms/win32/Daut.h"
#include "forms/win32/Dhelp.h"
#include "forms/win32/Pasword.h"
#include "forms/win32/Rix1.h"
#include "forms/win32/application_window.h"
#include "forms/win32/message_loop.h"

int RunForms() {
    return RunFormsOnPath({});
}

int RunFormsOnPath(const std::string& openingPath, const RecoveryCalls& recovery) {
    const INITCOMMONCONTROLSEX controls{.dwSize = sizeof(INITCOMMONCONTROLSEX),
                                        .dwICC = ICC_PROGRESS_CLASS};
    // The main form's template has a progress bar, whose window class must be registered before
    // the form is created.
    InitCommonControlsEx(&controls);
    ApplicationWindow application;
    TForm1 form1(application);
    TPassword password(form1.Handle());
    TDialHelp dialHelp(form1.Handle());
    TDialAbt dialAbt(form1.Handle());
    TDialAuth dialAuth(form1.Handle());
    JobWindow = &form1.Display();
    form1.OpenOnPath(openingPath);
    form1.Show();
    form1.AskAboutLeftFiles(recovery);
    const int exitCode = RunMessageLoop();
    // Cleared while the forms still exist, so that nothing reaches a form through these pointers
    // once the destructors start.
    JobWindow = nullptr;
    Form1 = nullptr;
    Password = nullptr;
    DialHelp = nullptr;
    DialAbt = nullptr;
    DialAuth = nullptr;
    return exitCode;
}
