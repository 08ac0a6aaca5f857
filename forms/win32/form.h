#pragma once

#include <windows.h>

#include <string>

// A form built from its template in the resource script when it is created, and kept for the
// whole run. A derived form calls Create in its constructor.
class Form {
  public:
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND Handle() const { return handle; }
    HWND Control(int id) const { return GetDlgItem(handle, id); }

  protected:
    Form() = default;
    virtual ~Form();

    void Create(int templateId, HWND owner);
    // Once the controls are in place: texts, fonts, limits.
    virtual void FormCreate() {}
    // A message for the form; TRUE when handled, as a dialog procedure answers.
    virtual INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    HWND handle = nullptr;

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int templateId = 0;
};

// A form shown modally to its owner, hidden again when closed, so that it reopens where the
// user left it, with the focus where it was. Escape does nothing (the forms have no cancel
// button); the window's close command closes without OK; IDOK (its OK button, Enter) with OK.
class ModalForm : public Form {
  public:
    bool ShowModal();

  protected:
    // At each opening; true when it has put the focus somewhere itself.
    virtual bool FormShow() { return false; }
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Close(bool ok);

    bool shown = false;
    bool opening = false;
    bool closedWithOk = false;
};

// The program file's name up to its first dot, its first letter kept and the rest in lower
// case: what the system shows for the application, in its task-bar entry.
std::wstring ApplicationName();

// How the program shows an exception that escaped a handler: a box titled with the
// application's name.
void ShowException(const char* message);
