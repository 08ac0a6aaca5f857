// Saves a PNG of each form, of the main window during a job and of its completion message, and
// of the question about files left partly done and its message, into the folder given as the
// only argument. Run it on a real display (Xvfb will do).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>

#include "../window_cases.h"
#include "engine/job.h"
#include "engine/passes/encode_job.h"
#include "forms/qt/Dabout.h"
#include "forms/qt/Daut.h"
#include "forms/qt/Dhelp.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"
#include "forms/qt/forms.h"
#include "holding_display.h"
#include "long_names.h"

namespace {

QString outputFolder;
int failures = 0;

// A picture renders the widget as it stands: what is pending for it, as a layout or the bar's
// position a worker asked for, is carried out first.
void HandlePendingEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void WaitUntilShown(QWidget* widget) {
    if (!QTest::qWaitForWindowExposed(widget))
        std::fprintf(stderr, "%s was not exposed\n", qPrintable(widget->objectName()));
    HandlePendingEvents();
}

void Save(QWidget* widget, const QString& name) {
    const QString path = QDir(outputFolder).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s %dx%d\n", qPrintable(path), widget->width(), widget->height());
}

void ShowAndSave(QDialog* dialog, const QString& name) {
    dialog->show();
    WaitUntilShown(dialog);
    Save(dialog, name);
    dialog->hide();
}

// Eight files to encode, and fifteen read-only ones the job leaves alone, with long names
// alike but for their numbers at the end, as the completion message then names them.
void MakeJobFolder(const QString& folder) {
    for (int index = 0; index < 8; ++index) {
        QFile file(QDir(folder).filePath(QStringLiteral("part%1.bin").arg(index)));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(256 * 1024, 'v'));
    }
    MakeHeldFilesWithLongNames(folder.toStdString());
}

// Runs a job on a temporary folder from the window, saves the window while the job runs and
// its completion message before dismissing it.
void SaveJob() {
    QTemporaryDir folder;
    MakeJobFolder(folder.path());
    std::atomic<bool> pictureTaken{false};
    HoldingDisplay display([&] { return pictureTaken.load(); }, HoldingDisplay::HoldAt::HalfBar);
    Form1->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(folder.path());
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == Password && Password->isVisible()) {
            Password->Edit1->setText(QStringLiteral("key"));
            Password->Edit2->setText(QStringLiteral("key"));
            Password->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            answer.stop();
            HandlePendingEvents();
            Save(box, QStringLiteral("completion-message"));
            box->accept();
        }
    });
    answer.start(20);
    QTimer::singleShot(0,
                       [] { Form1->findChild<QPushButton*>(QStringLiteral("Button1"))->click(); });
    while (!display.Holding()) QTest::qWait(10);
    HandlePendingEvents();
    Save(Form1, QStringLiteral("main-window-job"));
    pictureTaken = true;
    while (answer.isActive() || platform::ThreadIsRunning(WorkerThread)) QTest::qWait(10);
}

// The question about two files left partly done, answered «Завершить», and the message of a
// recovery that finished one and kept the other.
void SaveLeftFiles() {
    FakeRecovery recovery;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == Password && Password->isVisible()) {
            Password->Edit1->setText(QString::fromUtf8(LeftFilesPassword));
            Password->Edit2->setText(QString::fromUtf8(LeftFilesPassword));
            Password->accept();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) return;
        answer.stop();
        HandlePendingEvents();
        if (box->windowTitle() != QString::fromUtf8(AskedAboutLeftFilesTitle)) {
            Save(box, QStringLiteral("left-files-message"));
            box->accept();
            return;
        }
        Save(box, QStringLiteral("left-files-question"));
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QString::fromUtf8(LeftFilesAnswers[0])) button->click();
        answer.start(20);
    });
    answer.start(20);
    Form1->AskAboutLeftFiles(recovery.Calls());
    while (answer.isActive() || platform::ThreadIsRunning(WorkerThread)) QTest::qWait(10);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    outputFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outputFolder);
    const std::unique_ptr<TForm1> form1 = MakeForms();
    Form1->show();
    WaitUntilShown(Form1);
    Save(Form1, QStringLiteral("main-window"));
    Password->Edit1->setText(QStringLiteral("secret"));
    ShowAndSave(Password, QStringLiteral("password"));
    ShowAndSave(DialHelp, QStringLiteral("help"));
    ShowAndSave(DialAbt, QStringLiteral("about"));
    ShowAndSave(DialAuth, QStringLiteral("author"));
    SaveJob();
    SaveLeftFiles();
    platform::ReleaseThread(WorkerThread);
    return failures == 0 ? 0 : 1;
}
