#pragma once

#include <QMainWindow>
#include <QTimer>
#include <memory>

#include "forms/left_files_question.h"
#include "forms/main_window_view.h"
#include "forms/start_control.h"
#include "forms/window_job_display.h"

class QMessageBox;

namespace Ui {
class TForm1;
}

// The main window: the path box, the start and stop button, the progress bar and the menu.
// The engine's JobDisplay operations are carried out on it through Display().
class TForm1 : public QMainWindow, private MainWindowView {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    JobDisplay& Display();
    // The path the program was started with, in the path box in place of the initial text; a
    // path longer than the box as PathBoxTextOf shows it, naming nothing.
    void OpenOnPath(const QString& path);
    // Once shown: the question about files earlier jobs left partly done, when there are any.
    void AskAboutLeftFiles(const RecoveryCalls& recovery);

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void ShowTexts();
    bool TakesDrop(const QDropEvent* event) const;
    void N3Click();
    void N4Click();
    void N5Click();
    void Vespra11Help1Click();
    void PaintRequested();
    void PaceElapsed();

    std::string ButtonCaption() const override;
    void SetButtonCaption(const char* text) override;
    bool ButtonEnabled() const override;
    void SetButtonEnabled(bool enabled) override;
    Control FocusedControl() const override;
    void SetFocusedControl(Control control) override;
    QWidget* WidgetOf(Control control) const;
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
    void SetFittedText(QMessageBox& box, const char* text) const;
    void ShowProgress(const ProgressState::Values& values) override;
    void CarryOut(const std::function<void()>& operation) override;
    void RequestProgressPaint() override;
    void RunEventsUntil(const std::function<bool()>& finished) override;

    std::unique_ptr<Ui::TForm1> ui;
    // The path box's text for a path too long for it, while it is left as it is.
    QString namingNothing;
    WindowJobDisplay display{*this};
    StartControl control{*this, display};
    LeftFilesQuestion leftFiles{*this, display};
    // The bar is painted at most once a frame of the display, and at most 30 times a second.
    QTimer paintPace;
};

extern TForm1* Form1;
