// Saves a PNG of each form, of the main window during a job and of the completion message,
// into the folder given as the only argument. Run it on a real display (Xvfb will do).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "engine/encode_job.h"
#include "forms/qt/Dabout.h"
#include "forms/qt/Daut.h"
#include "forms/qt/Dhelp.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"

namespace {

QString outputFolder;
int failures = 0;

void WaitUntilShown(QWidget* widget) {
    if (!QTest::qWaitForWindowExposed(widget))
        std::fprintf(stderr, "%s was not exposed\n", qPrintable(widget->objectName()));
    QTest::qWait(100);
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

void MakeJobFolder(const QString& folder) {
    for (int index = 0; index < 8; ++index) {
        QFile file(QDir(folder).filePath(QStringLiteral("part%1.bin").arg(index)));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(256 * 1024, 'v'));
    }
}

// Saves the window with the bar half full, then runs a job on a temporary folder and saves
// its completion message before dismissing it.
void SaveJob() {
    QTemporaryDir folder;
    MakeJobFolder(folder.path());
    const QByteArray pattern = QFile::encodeName(folder.path()) + "/*.*";
    std::strcpy(TargetPath, pattern.constData());
    Key = "key";
    // A job of a few MiB is over before the bar is painted at half, so that moment is shown
    // through the job display itself.
    JobWindow->SetButtonCaption(CaptionStop);
    JobWindow->SetProgressMaximum(100);
    JobWindow->StepProgress(50);
    QTest::qWait(100);
    Save(Form1, QStringLiteral("main-window-job"));
    JobWindow->SetProgressPosition(0);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answer.stop();
            QTest::qWait(100);
            Save(box, QStringLiteral("completion-message"));
            box->accept();
        }
    });
    answer.start(20);
    WorkerThread = platform::CreateThread(EncodeThreadProc);
    while (platform::ThreadIsRunning(WorkerThread)) QTest::qWait(10);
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
    TForm1 form1;
    new TPassword(&form1);
    new TDialHelp(&form1);
    new TDialAbt(&form1);
    new TDialAuth(&form1);
    JobWindow = &Form1->Display();
    Form1->show();
    WaitUntilShown(Form1);
    Save(Form1, QStringLiteral("main-window"));
    Password->Edit1->setText(QStringLiteral("secret"));
    ShowAndSave(Password, QStringLiteral("password"));
    ShowAndSave(DialHelp, QStringLiteral("help"));
    ShowAndSave(DialAbt, QStringLiteral("about"));
    ShowAndSave(DialAuth, QStringLiteral("author"));
    SaveJob();
    platform::ReleaseThread(WorkerThread);
    return failures == 0 ? 0 : 1;
}
