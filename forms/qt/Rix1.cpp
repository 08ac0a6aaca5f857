#include "forms/qt/Rix1.h"

#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "forms/message_fit.h"
#include "forms/opening_path.h"
#include "forms/path_drop.h"
#include "forms/qt/Dabout.h"
#include "forms/qt/Daut.h"
#include "forms/qt/Dhelp.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/events_until.h"
#include "forms/qt/form_settings.h"
#include "forms/texts.h"
#include "ui_Rix1.h"

TForm1* Form1 = nullptr;

namespace {

// The local files and folders a drag carries, written as the path box shows paths; none when
// it carries anything else as well.
QStringList DraggedPaths(const QMimeData* data) {
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    }
    return paths;
}

// A paint of the bar costs the window's thread about half a millisecond on X11; 30 a second
// look as smooth on a bar of 449 pixels and cost half of what 60 do.
constexpr int ShortestPaintMilliseconds = 33;

int PaintMilliseconds(const QScreen* screen) {
    const qreal rate = screen == nullptr ? 0 : screen->refreshRate();
    const int frame = rate >= 1 ? qRound(1000 / rate) : 16;
    return std::max(ShortestPaintMilliseconds, frame);
}

// The menus have no letters to press with Alt: their titles are the system's texts as they are.
// A line edit would type the letter of Alt+F, or Alt+Ф, into the selected path instead; on
// Windows such a key types nothing. AltGr, which types characters, comes without Alt here.
bool IsUnmatchedAltLetter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers chord = Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier;
    return (key->modifiers() & chord) == Qt::AltModifier && !key->text().isEmpty() &&
           key->text().front().isPrint();
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()) {
    Form1 = this;
    UseFallbackFonts();
    ui->setupUi(this);
    ui->Edit1->setMaxLength(texts::PathBoxCharacters);
    ShowTexts();
    NarrowFallbackFont(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Sized now: on X11 a window resized once it exists is placed by its client area, and
    // the window's position is that of its frame.
    layout()->activate();
    MoveToFirstPosition(this);
    display.PaintProgress();
    paintPace.setSingleShot(true);
    paintPace.setInterval(PaintMilliseconds(screen()));
    ui->Edit1->installEventFilter(this);
    connect(&paintPace, &QTimer::timeout, this, &TForm1::PaceElapsed);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { control.Button1Click(); });
    connect(ui->N5, &QAction::triggered, this, &TForm1::N5Click);
    connect(ui->Vespra11Help1, &QAction::triggered, this, &TForm1::Vespra11Help1Click);
    connect(ui->N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(ui->N4, &QAction::triggered, this, &TForm1::N4Click);
    // Qt leaves F10 to the desktop; on the system the forms come from it leads into the menu.
    connect(new QShortcut(Qt::Key_F10, this), &QShortcut::activated, this,
            [this] { ui->MainMenu1->setActiveAction(ui->N1->menuAction()); });
}

TForm1::~TForm1() = default;

JobDisplay& TForm1::Display() {
    return display;
}

void TForm1::OpenOnPath(const QString& path) {
    if (path.isEmpty()) return;
    if (path.size() <= ui->Edit1->maxLength()) {
        ui->Edit1->setText(path);
        return;
    }
    namingNothing =
        QString::fromStdString(PathBoxTextOf(path.toUtf8().toStdString(), ui->Edit1->maxLength()));
    ui->Edit1->setText(namingNothing);
}

void TForm1::AskAboutLeftFiles(const RecoveryCalls& recovery) {
    leftFiles.AskAtStartUp(recovery);
}

void TForm1::ShowTexts() {
    SetWindowCaption(texts::MainWindowCaption);
    ui->Edit1->setText(QString::fromUtf8(texts::PathBoxInitialText));
    ui->Edit1->setAccessibleName(QString::fromUtf8(texts::PathBoxName));
    ui->Button1->setText(QString::fromUtf8(texts::StartCaption));
    ui->ProgressBar1->setAccessibleName(QString::fromUtf8(texts::ProgressBarName));
    ui->N1->setTitle(QString::fromUtf8(texts::FileMenu));
    ui->N5->setText(QString::fromUtf8(texts::ExitItem));
    ui->N2->setTitle(QString::fromUtf8(texts::HelpMenu));
    ui->Vespra11Help1->setText(QString::fromUtf8(texts::HelpItem));
    ui->N3->setText(QString::fromUtf8(texts::AboutItem));
    ui->N4->setText(QString::fromUtf8(texts::AuthorItem));
}

// Only a copy is taken: a source that was told the drop moved its file would delete it.
bool TForm1::TakesDrop(const QDropEvent* event) const {
    const QStringList paths = DraggedPaths(event->mimeData());
    return TakesDroppedPath(control, static_cast<std::size_t>(paths.size()),
                            paths.isEmpty() ? 0 : static_cast<std::size_t>(paths.front().size()),
                            static_cast<std::size_t>(ui->Edit1->maxLength())) &&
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
    ui->Edit1->setText(DraggedPaths(event->mimeData()).front());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->setAccepted(control.FormClose());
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
    if (watched == ui->Edit1 && IsUnmatchedAltLetter(event)) return true;
    if (watched == ui->Edit1 && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
            ui->Edit1->selectAll();
    }
    return QMainWindow::eventFilter(watched, event);
}

// A request that comes within a frame of the last paint is left to the pace timer.
void TForm1::PaintRequested() {
    if (paintPace.isActive()) return;
    display.PaintProgress();
    paintPace.start();
}

void TForm1::PaceElapsed() {
    if (display.ProgressPaintPending()) PaintRequested();
}

std::string TForm1::ButtonCaption() const {
    return ui->Button1->text().toStdString();
}

void TForm1::SetButtonCaption(const char* text) {
    ui->Button1->setText(QString::fromUtf8(text));
}

bool TForm1::ButtonEnabled() const {
    return ui->Button1->isEnabled();
}

void TForm1::SetButtonEnabled(bool enabled) {
    ui->Button1->setEnabled(enabled);
}

MainWindowView::Control TForm1::FocusedControl() const {
    for (const Control control : {Control::Edit1, Control::Button1})
        if (focusWidget() == WidgetOf(control)) return control;
    return Control::None;
}

// Within the window: when a dialog of it is open, the focus goes there once the window is
// active again. Without a control the window itself has it, and it ignores every key.
void TForm1::SetFocusedControl(Control control) {
    QWidget* widget = WidgetOf(control);
    (widget != nullptr ? widget : this)->setFocus(Qt::OtherFocusReason);
}

QWidget* TForm1::WidgetOf(Control control) const {
    switch (control) {
        case Control::Edit1:
            return ui->Edit1;
        case Control::Button1:
            return ui->Button1;
        case Control::None:
            break;
    }
    return nullptr;
}

void TForm1::SetWindowEnabled(bool enabled) {
    setEnabled(enabled);
}

void TForm1::SetWindowCaption(const char* text) {
    setWindowTitle(QString::fromUtf8(text));
}

// Paths reach the engine in UTF-8 on every system; QFile::encodeName would give the ANSI code
// page on Windows.
std::string TForm1::PathText() const {
    const QString text = ui->Edit1->text();
    if (!namingNothing.isEmpty() && text == namingNothing) return {};
    return text.toUtf8().toStdString();
}

void TForm1::ClearPasswords() {
    Password->Edit1->clear();
    Password->Edit2->clear();
}

bool TForm1::AskPasswords() {
    return Password->exec() == QDialog::Accepted;
}

std::string TForm1::FirstPassword() const {
    return Password->Edit1->text().toStdString();
}

std::string TForm1::SecondPassword() const {
    return Password->Edit2->text().toStdString();
}

void TForm1::ShowMessage(const char* text, const char* title) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(title), QString(), QMessageBox::Ok,
                    this);
    SetFittedText(box, text);
    KeepOnScreen(&box);
    box.exec();
}

// All three act alike, so that every style keeps them in their order.
int TForm1::AskQuestion(const char* text, const char* title,
                        const std::array<const char*, 3>& answers) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(title), QString(), QMessageBox::NoButton,
                    this);
    SetFittedText(box, text);
    std::array<QPushButton*, 3> buttons{};
    for (std::size_t index = 0; index < buttons.size(); ++index)
        buttons[index] = box.addButton(QString::fromUtf8(answers[index]), QMessageBox::ActionRole);
    box.setDefaultButton(buttons.front());
    box.setEscapeButton(buttons.back());
    KeepOnScreen(&box);
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return chosen == buttons.end() ? int(buttons.size()) - 1 : int(chosen - buttons.begin());
}

// A name in the text is the user's: never taken for markup.
void TForm1::SetFittedText(QMessageBox& box, const char* text) const {
    box.setTextFormat(Qt::PlainText);
    const QFontMetrics metrics(box.font());
    const int widest = WidestMessageLine(screen()->availableGeometry().width());
    box.setText(QString::fromStdString(FitWordsToWidth(text, widest, [&](std::string_view line) {
        return metrics.horizontalAdvance(QString::fromUtf8(line.data(), qsizetype(line.size())));
    })));
}

void TForm1::ShowProgress(const ProgressState::Values& values) {
    ui->ProgressBar1->setRange(values.minimum, values.maximum);
    ui->ProgressBar1->setValue(values.position);
}

void TForm1::CarryOut(const std::function<void()>& operation) {
    if (QThread::currentThread() == thread()) {
        operation();
        return;
    }
    QMetaObject::invokeMethod(
        this, [&operation] { operation(); }, Qt::BlockingQueuedConnection);
}

void TForm1::RequestProgressPaint() {
    QMetaObject::invokeMethod(this, &TForm1::PaintRequested, Qt::QueuedConnection);
}

void TForm1::RunEventsUntil(const std::function<bool()>& finished) {
    ::RunEventsUntil(finished);
}
