#pragma once

#include <QMainWindow>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/job.h"

namespace Ui {
class TForm1;
}

// The main window: the path box, the start and stop button, the progress bar and the menu.
// It carries out the engine's JobDisplay operations.
class TForm1 : public QMainWindow, public JobDisplay {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void EnableButton() override;
    void SetButtonCaption(const char* text) override;
    void SetProgressMinimum(int value) override;
    void SetProgressMaximum(int value) override;
    int ProgressMaximum() override;
    void StepProgress(int delta) override;
    void SetProgressPosition(int value) override;
    void ShowMessage(const char* text, const char* title) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void Button1Click();
    void StartJob();
    void FillTargetPath();
    bool AskForKey();
    void ReturnToIdle();
    bool IsIdle() const;
    bool TakesDrop(const QDropEvent* event) const;
    void FormClose(QCloseEvent* event);
    void N3Click();
    void N4Click();
    void N5Click();
    void Vespra11Help1Click();
    void WaitForWorker();
    void AwaitWorkerOperation();
    void ShowBox(const QString& text, const QString& title);
    template <typename Operation>
    void OnWindowThread(Operation operation, bool quick = true);
    bool RunPendingOperation(bool quickOnly);

    std::unique_ptr<Ui::TForm1> ui;
    bool closing = false;
    // An operation of the worker's, handed over to the window's thread.
    struct PendingOperation {
        void (*run)(void* operation);
        void* operation;
        std::uint32_t ticket;
        bool quick;  // may be carried out from the window thread's wait for it
    };
    std::atomic<PendingOperation*> pending{nullptr};
    std::atomic<bool> awaitingOperation{false};
    // The ticket of the worker's operation carried out last.
    std::atomic<std::uint32_t> carriedOut{0};
};

extern TForm1* Form1;
