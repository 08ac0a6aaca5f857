#include "forms/Rix1.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFocusEvent>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "engine/encode_job.h"
#include "forms/Dabout.h"
#include "forms/Daut.h"
#include "forms/Dhelp.h"
#include "forms/Pasword.h"
#include "forms/form_settings.h"
#include "platform/path_attributes.h"
#include "platform/path_limits.h"
#include "platform/thread.h"
#include "ui_Rix1.h"

TForm1* Form1 = nullptr;

namespace {

const QString ErrorTitle = QStringLiteral("Ошибка");
const QString WrongNameText = QStringLiteral("Неверно задано имя файла или папки!");
const QString MismatchText = QStringLiteral("Пароли не совпадают!");
const QString UnknownErrorText = QStringLiteral("Неизвестная ошибка!");

constexpr char FolderPattern[] = "*.*";
// The separator, the pattern and the terminating NUL.
constexpr std::size_t FolderPatternRoom = sizeof(FolderPattern) + 1;

constexpr int WorkerPollMilliseconds = 5;
// About a tenth of a millisecond of yielding.
constexpr int SpinsBeforeSleeping = 200;
// Operations the window's thread carries out from one wait before it looks at its events.
constexpr int OperationsPerWait = 64;

void AppendFolderPattern() {
    const std::size_t length = std::strlen(TargetPath);
    TargetPath[length] = platform::PathSeparator;
    std::memcpy(TargetPath + length + 1, FolderPattern, sizeof(FolderPattern));
}

// The one local file or folder a drag carries, written as the path box shows paths; empty for
// anything else.
QString DraggedPath(const QMimeData* data) {
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    return QDir::toNativeSeparators(urls.front().toLocalFile());
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()) {
    Form1 = this;
    UseFallbackFonts();
    ui->setupUi(this);
    NarrowFallbackFont(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    MoveToFirstPosition(this);
    ui->Edit1->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->N5, &QAction::triggered, this, &TForm1::N5Click);
    connect(ui->Vespra11Help1, &QAction::triggered, this, &TForm1::Vespra11Help1Click);
    connect(ui->N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(ui->N4, &QAction::triggered, this, &TForm1::N4Click);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TForm1::AwaitWorkerOperation);
}

TForm1::~TForm1() = default;

void TForm1::Button1Click() {
    ui->Button1->setEnabled(false);
    if (ui->Button1->text() == QString::fromUtf8(CaptionStop)) {
        StopRequested = 1;
        ui->Button1->setText(QString::fromUtf8(CaptionStart));
        return;
    }
    ui->Button1->setText(QString::fromUtf8(CaptionStop));
    FillTargetPath();
    try {
        StartJob();
    } catch (const std::exception&) {
        ShowBox(UnknownErrorText, ErrorTitle);
        ReturnToIdle();
    }
}

void TForm1::FillTargetPath() {
    QByteArray path = QFile::encodeName(ui->Edit1->text());
    if (!path.isEmpty() && path.back() == platform::PathSeparator) path.chop(1);
    // Edit1's 500 characters always fit. Should a path ever not, it must not be cut to a
    // shorter one that names some other folder: it names nothing instead.
    if (static_cast<std::size_t>(path.size()) + FolderPatternRoom > platform::PathCapacity)
        path.clear();
    std::memcpy(TargetPath, path.constData(), path.size());
    TargetPath[path.size()] = '\0';
}

void TForm1::StartJob() {
    const platform::PathAttributes target = platform::AttributesOf(TargetPath);
    if (!target.exists) {
        ShowBox(WrongNameText, ErrorTitle);
        ReturnToIdle();
        return;
    }
    if (target.isDirectory) AppendFolderPattern();
    if (!AskForKey()) {
        ReturnToIdle();
        return;
    }
    if (platform::ThreadIsRunning(WorkerThread)) WaitForWorker();
    platform::ReleaseThread(WorkerThread);
    WorkerThread = platform::CreateThread(EncodeThreadProc);
    // Without a worker nobody would ever enable the button again.
    if (WorkerThread == nullptr) {
        ShowBox(UnknownErrorText, ErrorTitle);
        ReturnToIdle();
    }
}

bool TForm1::AskForKey() {
    Password->Edit1->clear();
    Password->Edit2->clear();
    if (Password->exec() != QDialog::Accepted) return false;
    Key = Windows1251Bytes(Password->Edit1->text());
    const std::string confirmation = Windows1251Bytes(Password->Edit2->text());
    if (Key == confirmation && !confirmation.empty()) return true;
    ShowBox(MismatchText, ErrorTitle);
    return false;
}

void TForm1::ReturnToIdle() {
    ui->Button1->setText(QString::fromUtf8(CaptionStart));
    ui->Button1->setEnabled(true);
}

bool TForm1::IsIdle() const {
    return ui->Button1->isEnabled() && ui->Button1->text() == QString::fromUtf8(CaptionStart);
}

// A path longer than the box would be cut, and a cut path may name one of its parent folders.
// Only a copy is taken: a source that was told the drop moved its file would delete it.
bool TForm1::TakesDrop(const QDropEvent* event) const {
    const QString path = DraggedPath(event->mimeData());
    return IsIdle() && !path.isEmpty() && path.size() <= ui->Edit1->maxLength() &&
           event->possibleActions().testFlag(Qt::CopyAction);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!TakesDrop(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// The state may have changed since the drag entered, so the drop is judged again.
void TForm1::dropEvent(QDropEvent* event) {
    if (!TakesDrop(event)) {
        event->ignore();
        return;
    }
    ui->Edit1->setText(DraggedPath(event->mimeData()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose(event);
}

void TForm1::FormClose(QCloseEvent* event) {
    if (closing) {
        event->ignore();
        return;
    }
    if (platform::ThreadIsRunning(WorkerThread)) {
        closing = true;
        setEnabled(false);
        StopRequested = 1;
        WaitForWorker();
        setEnabled(true);
        closing = false;
    }
    event->accept();
}

void TForm1::N5Click() {
    close();
}

void TForm1::Vespra11Help1Click() {
    DialHelp->exec();
}

void TForm1::N3Click() {
    DialAbt->exec();
}

void TForm1::N4Click() {
    DialAuth->exec();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Edit1 && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
            ui->Edit1->selectAll();
    }
    return QMainWindow::eventFilter(watched, event);
}

// The worker's JobDisplay calls must keep being carried out while the window waits, so it
// runs a local event loop instead of joining the thread.
void TForm1::WaitForWorker() {
    if (!platform::ThreadIsRunning(WorkerThread)) return;
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (!platform::ThreadIsRunning(WorkerThread)) loop.quit();
    });
    poll.start(WorkerPollMilliseconds);
    loop.exec();
}

void TForm1::ShowBox(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, this);
    box.exec();
}

// From the worker, an operation is handed to the window's thread and the worker waits until it
// has been carried out. A blocking handshake would put both threads to sleep and wake them on
// every step of the bar, which costs more than the step: each side spins briefly first, and a
// window thread that is already waiting for the worker's next operation runs it straight from
// that wait instead of through its event queue.
template <typename Operation>
void TForm1::OnWindowThread(Operation operation, bool quick) {
    if (QThread::currentThread() == thread()) {
        operation();
        return;
    }
    // One operation at a time: the next ticket follows the last one carried out.
    const std::uint32_t ticket = carriedOut.load(std::memory_order_relaxed) + 1;
    PendingOperation handed{[](void* it) { (*static_cast<Operation*>(it))(); }, &operation, ticket,
                            quick};
    pending.store(&handed);
    // Read after the store above, in one total order with the window thread's store to
    // awaitingOperation and its last look at pending: one of the two sees the other.
    if (!quick || !awaitingOperation.load())
        QMetaObject::invokeMethod(
            this, [this] { RunPendingOperation(false); }, Qt::QueuedConnection);
    for (int spin = 0; spin < SpinsBeforeSleeping; ++spin) {
        if (carriedOut.load(std::memory_order_acquire) == ticket) return;
        std::this_thread::yield();
    }
    for (std::uint32_t seen = carriedOut.load(std::memory_order_acquire); seen != ticket;
         seen = carriedOut.load(std::memory_order_acquire))
        carriedOut.wait(seen, std::memory_order_acquire);
}

bool TForm1::RunPendingOperation(bool quickOnly) {
    PendingOperation* handed = pending.load();
    if (handed == nullptr || (quickOnly && !handed->quick)) return false;
    if (!pending.compare_exchange_strong(handed, nullptr)) return false;
    const std::uint32_t ticket = handed->ticket;  // the worker's frame goes once it is released
    handed->run(handed->operation);
    carriedOut.store(ticket, std::memory_order_release);
    carriedOut.notify_one();
    return true;
}

// Before the window's thread sleeps while a job runs, it looks a moment longer for the
// worker's next operations, which usually come within microseconds, and carries out the quick
// ones itself; after a few it goes back to its events, so the window stays responsive.
void TForm1::AwaitWorkerOperation() {
    if (!platform::ThreadIsRunning(WorkerThread)) return;
    awaitingOperation.store(true);
    int carried = 0;
    for (int spin = 0; spin < SpinsBeforeSleeping && carried < OperationsPerWait; ++spin) {
        PendingOperation* handed = pending.load();
        if (handed != nullptr && !handed->quick) break;  // it comes through the event queue
        if (RunPendingOperation(true)) {
            ++carried;
            spin = 0;
        } else {
            std::this_thread::yield();
        }
    }
    awaitingOperation.store(false);
    RunPendingOperation(true);
}

void TForm1::EnableButton() {
    OnWindowThread([this] { ui->Button1->setEnabled(true); });
}

void TForm1::SetButtonCaption(const char* text) {
    OnWindowThread([this, text] {
        const QString caption = QString::fromUtf8(text);
        ui->Button1->setText(caption);
        // The worker sets the start caption as its last step. A click during the completion
        // steps may have taken the stop branch and disabled the button; the job is over now.
        if (caption == QString::fromUtf8(CaptionStart)) ui->Button1->setEnabled(true);
    });
}

void TForm1::SetProgressMinimum(int value) {
    OnWindowThread([this, value] { ui->ProgressBar1->setMinimum(value); });
}

void TForm1::SetProgressMaximum(int value) {
    OnWindowThread([this, value] { ui->ProgressBar1->setMaximum(value); });
}

int TForm1::ProgressMaximum() {
    int maximum = 0;
    OnWindowThread([this, &maximum] { maximum = ui->ProgressBar1->maximum(); });
    return maximum;
}

void TForm1::StepProgress(int delta) {
    OnWindowThread([this, delta] {
        QProgressBar* bar = ui->ProgressBar1;
        bar->setValue(std::min(bar->value() + delta, bar->maximum()));
    });
}

void TForm1::SetProgressPosition(int value) {
    OnWindowThread([this, value] { ui->ProgressBar1->setValue(value); });
}

void TForm1::ShowMessage(const char* text, const char* title) {
    // A modal box runs an event loop of its own: it always comes through the event queue.
    OnWindowThread(
        [this, text, title] {
            // A window that is closing waits for the worker; a box there would hold the
            // shutdown until someone clicks it.
            if (!closing) ShowBox(QString::fromUtf8(text), QString::fromUtf8(title));
        },
        false);
}
