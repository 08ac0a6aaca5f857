#pragma once

#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "forms/left_files_question.h"
#include "forms/main_window_view.h"
#include "forms/start_control.h"
#include "forms/win32/application_window.h"
#include "forms/win32/form.h"
#include "forms/win32/session_end.h"
#include "forms/window_job_display.h"

// The main window: the path box, the start and stop button, the progress bar and the menu.
// The engine's JobDisplay operations are carried out on it through Display(). Closing it ends
// the program's message loop.
class TForm1 final : public Form, private MainWindowView {
  public:
    explicit TForm1(ApplicationWindow& application);

    JobDisplay& Display();
    // The path the program was started with, in the path box in place of the initial text; a
    // path longer than the box as PathBoxTextOf shows it, naming nothing.
    void OpenOnPath(const std::string& path);
    void Show();
    // Once the message loop runs: the question about files earlier jobs left partly done, when
    // there are any.
    void AskAboutLeftFiles(const RecoveryCalls& recovery);

  private:
    void FormCreate() override;
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Command(int id);
    void ShowTexts();
    void FormClose();
    void FormDrop(HDROP drop);
    void PaintRequested();
    void PaceElapsed();

    // The form's controls by id; the view's names for them are MainWindowView::Control.
    using Form::Control;

    std::string ButtonCaption() const override;
    void SetButtonCaption(const char* text) override;
    bool ButtonEnabled() const override;
    void SetButtonEnabled(bool enabled) override;
    MainWindowView::Control FocusedControl() const override;
    void SetFocusedControl(MainWindowView::Control control) override;
    void SetWindowEnabled(bool enabled) override;
    void SetWindowCaption(const char* text) override;
    std::string PathText() const override;
    void ClearPasswords() override;
    bool AskPasswords() override;
    std::string FirstPassword() const override;
    std::string SecondPassword() const override;
    void ShowMessage(const char* text, const char* title) override;
    int AskQuestion(const char* text, const char* title,
                    const std::array<const char*, 3>& answers) override;
    void ShowProgress(const ProgressState::Values& values) override;
    void CarryOut(const std::function<void()>& operation) override;
    void RequestProgressPaint() override;
    void RunEventsUntil(const std::function<bool()>& finished) override;

    ApplicationWindow& application;
    // The path box's text for a path too long for it, while it is left as it is.
    std::wstring namingNothing;
    const DWORD thread = GetCurrentThreadId();
    WindowJobDisplay display{*this};
    StartControl control{*this, display};
    LeftFilesQuestion leftFiles{*this, display};
    RecoveryCalls recovery;
    std::unique_ptr<SessionEnd> sessionEnd;
    // The bar is painted at most once a frame of the display.
    bool pacing = false;
    UINT frameMilliseconds = 16;
};

extern TForm1* Form1;
