// A whole job through the main window, the bar painted at the window's pace,
// against the engine's job alone on the same 1 GiB folder in the page cache. It prints the
// ratio of the medians; it never fails.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "engine/encode_job.h"
#include "engine/job.h"
#include "forms/qt/Rix1.h"

namespace {

constexpr int FileCount = 16;
constexpr qint64 FileSize = 64LL * 1024 * 1024;
constexpr int Repetitions = 5;

// Made once and kept: the first job reads it into the page cache.
QString PrepareFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/vespra-bench-window");
    QDir().mkpath(folder);
    const QByteArray chunk(1024 * 1024, 'v');
    for (int index = 0; index < FileCount; ++index) {
        QFile file(QStringLiteral("%1/part%2.bin").arg(folder).arg(index));
        if (QFileInfo(file).size() == FileSize) continue;
        if (!file.open(QIODevice::WriteOnly)) continue;
        for (qint64 written = 0; written < FileSize; written += chunk.size()) file.write(chunk);
    }
    return folder;
}

void SetTarget(const QString& folder) {
    const std::string pattern =
        FolderPattern(QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString());
    std::strncpy(TargetPath, pattern.c_str(), sizeof TargetPath - 1);
    Key = "bench";
}

double EngineAloneSeconds(JobDisplay* silent) {
    JobWindow = silent;
    QElapsedTimer clock;
    clock.start();
    platform::ReleaseThread(platform::CreateThread(EncodeThreadProc));
    return clock.nsecsElapsed() / 1e9;
}

// The completion message is answered as soon as it shows, as a user would, only faster.
double ThroughWindowSeconds(TForm1* window) {
    JobWindow = &window->Display();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
        if (!platform::ThreadIsRunning(WorkerThread)) loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    WorkerThread = platform::CreateThread(EncodeThreadProc);
    poll.start(1);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    platform::ReleaseThread(WorkerThread);
    WorkerThread = nullptr;
    return seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TForm1 window;
    window.show();
    SilentDisplay silent;
    SetTarget(PrepareFolder());
    EngineAloneSeconds(&silent);

    std::vector<double> engine, throughWindow;
    for (int repetition = 0; repetition < Repetitions; ++repetition) {
        engine.push_back(EngineAloneSeconds(&silent));
        throughWindow.push_back(ThroughWindowSeconds(&window));
    }
    const double engineMedian = MedianOf(engine);
    const double windowMedian = MedianOf(throughWindow);
    std::printf("window job, 1 GiB in %d files (median of %d)\n", FileCount, Repetitions);
    std::printf("  engine job alone    %.3f s\n", engineMedian);
    std::printf("  through the window  %.3f s\n", windowMedian);
    std::printf("  ratio               %.2f (target at most 1.5)\n", windowMedian / engineMedian);
    return 0;
}
