// Whole jobs through the main window against the engine's job alone, on files in the page
// cache, on whatever platform Qt is given (offscreen, or xcb on an X display). For each job it
// prints medians of interleaved runs with their spread: the time through TForm1 against the
// engine alone, and the CPU time of the window's thread against that of all the job's threads
// (the worker and its file and range threads). It never fails.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench_support.h"
#include "engine/job.h"
#include "engine/job_plan.h"
#include "engine/passes/encode_job.h"
#include "forms/qt/Rix1.h"

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr int Repetitions = 7;

struct Job {
    const char* name;
    const char* folder;
    int fileCount;
    qint64 fileSize;
};

// Just under 4 GiB: a size of 2^32 would wrap to 0 in the job's 32-bit total.
constexpr Job Jobs[] = {
    {"4 GiB job (one file of 4,095 MiB)", "one-file", 1, 4095 * MiB},
    {"1 GiB job in 16 files", "sixteen-files", 16, 64 * MiB},
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of the threads alive now that a library named (Qt's, GLib's), the window's
// thread aside: the job's threads keep the program's name. Threads that have ended count in
// the process's time alone, and are the job's: Qt's live as long as the application.
double NamedThreadsCpuSeconds() {
    const auto nameOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    const QByteArray program = nameOf(QStringLiteral("/proc/self/comm"));
    const QString self = QString::number(gettid());
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double seconds = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = QStringLiteral("/proc/self/task/") + task;
        if (task == self || nameOf(folder + QStringLiteral("/comm")) == program) continue;
        // utime and stime, the 14th and 15th fields, after the name in brackets.
        const QByteArray stat = nameOf(folder + QStringLiteral("/stat"));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) seconds += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return seconds;
}

// Kept from run to run; a file of the right size is taken as it is.
QString PrepareFolder(const QString& data, const Job& job) {
    const QString folder = QDir(data).filePath(QString::fromLatin1(job.folder));
    QDir().mkpath(folder);
    const QByteArray chunk(MiB, 'v');
    for (int index = 0; index < job.fileCount; ++index) {
        QFile file(QStringLiteral("%1/part%2.bin").arg(folder).arg(index));
        if (QFileInfo(file).size() == job.fileSize) continue;
        if (!file.open(QIODevice::WriteOnly)) continue;
        for (qint64 written = 0; written < job.fileSize; written += chunk.size()) file.write(chunk);
    }
    return folder;
}

// Every run starts with the files on disk, so that no run pays for writing out the last one's.
void WriteOut(const QString& folder) {
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files)) {
        const int handle = open(QFile::encodeName(entry.filePath()).constData(), O_RDONLY);
        if (handle < 0) continue;
        fdatasync(handle);
        close(handle);
    }
}

std::string TargetFolder;

void SetTarget(const QString& folder) {
    TargetFolder = QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString();
}

// What the worker measures of itself; the loop it ends, when a window waits for it.
std::atomic<double> workerCpuSeconds{0};
QEventLoop* waitingLoop = nullptr;

// Each job from its plan, as the start control makes it.
std::uint32_t MeasuredJob(void*) {
    AdoptPlan(std::move(PlanJob({TargetFolder}, "bench").plan));
    const double start = ThreadCpuSeconds();
    const std::uint32_t result = EncodeThreadProc(nullptr);
    workerCpuSeconds = ThreadCpuSeconds() - start;
    if (waitingLoop != nullptr)
        QMetaObject::invokeMethod(waitingLoop, &QEventLoop::quit, Qt::QueuedConnection);
    return result;
}

// Counts the bar's paints, and answers the completion message as soon as it shows, as a user
// would, only faster. Nothing polls: the window's thread sleeps unless the window has work.
class WindowWatch : public QObject {
  public:
    explicit WindowWatch(QWidget* progressBar) : bar(progressBar) {}

    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == bar) ++paints;
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                QTimer::singleShot(0, box, &QMessageBox::accept);
        return false;
    }

  private:
    QWidget* bar;
};

struct Run {
    double seconds = 0;
    double windowCpu = 0;
    double workerCpu = 0;   // the thread that runs the job
    double jobCpu = 0;      // all of the job's threads, the worker's included
    double libraryCpu = 0;  // Qt's and other libraries' threads
    int paints = 0;
};

Run EngineAlone(SilentDisplay& silent) {
    JobWindow = &silent;
    waitingLoop = nullptr;
    Run run;
    run.seconds = SecondsOf([] { platform::ReleaseThread(platform::CreateThread(MeasuredJob)); });
    run.workerCpu = workerCpuSeconds;
    return run;
}

Run ThroughWindow(TForm1& window, WindowWatch& watch) {
    JobWindow = &window.Display();
    QEventLoop loop;
    waitingLoop = &loop;
    watch.paints = 0;
    Run run;
    const double processStart = ProcessCpuSeconds();
    const double libraryStart = NamedThreadsCpuSeconds();
    const double windowStart = ThreadCpuSeconds();
    run.seconds = SecondsOf([&loop] {
        WorkerThread = platform::CreateThread(MeasuredJob);
        loop.exec();
        platform::ReleaseThread(WorkerThread);
    });
    WorkerThread = nullptr;
    waitingLoop = nullptr;
    run.windowCpu = ThreadCpuSeconds() - windowStart;
    run.workerCpu = workerCpuSeconds;
    run.libraryCpu = NamedThreadsCpuSeconds() - libraryStart;
    run.jobCpu = ProcessCpuSeconds() - processStart - run.windowCpu - run.libraryCpu;
    run.paints = watch.paints;
    return run;
}

struct Spread {
    double median, lowest, highest;
};

template <typename Measure>
Spread SpreadOf(const std::vector<Run>& runs, Measure measure) {
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(measure(run));
    return {MedianOf(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

void Print(const char* label, const Spread& spread, const char* format, const char* after = "") {
    std::printf("  %-38s", label);
    std::printf(format, spread.median);
    std::printf("  (");
    std::printf(format, spread.lowest);
    std::printf(" to ");
    std::printf(format, spread.highest);
    std::printf(")%s\n", after);
}

void Measure(const Job& job, const QString& data, TForm1& window, WindowWatch& watch) {
    SilentDisplay silent;
    const QString folder = PrepareFolder(data, job);
    SetTarget(folder);
    EngineAlone(silent);  // reads the files into the page cache

    // In turns, each going first every other time.
    std::vector<Run> engine, throughWindow;
    for (int repetition = 0; repetition < Repetitions; ++repetition) {
        for (int turn = 0; turn < 2; ++turn) {
            WriteOut(folder);
            if ((turn + repetition) % 2 == 0)
                engine.push_back(EngineAlone(silent));
            else
                throughWindow.push_back(ThroughWindow(window, watch));
        }
    }
    std::vector<Run> pairs;
    for (int index = 0; index < Repetitions; ++index) {
        Run pair = throughWindow[index];
        pair.seconds /= engine[index].seconds;
        pairs.push_back(pair);
    }
    std::printf("%s, median of %d interleaved runs (lowest to highest)\n", job.name, Repetitions);
    Print("engine job alone, s", SpreadOf(engine, [](const Run& r) { return r.seconds; }), "%.3f");
    Print("through TForm1, s", SpreadOf(throughWindow, [](const Run& r) { return r.seconds; }),
          "%.3f");
    Print("through TForm1 / engine alone", SpreadOf(pairs, [](const Run& r) { return r.seconds; }),
          "%.3f", "  target at most 1.10");
    Print("window thread CPU / job threads' CPU",
          SpreadOf(throughWindow, [](const Run& r) { return r.windowCpu / r.jobCpu; }), "%.4f",
          "  target at most 0.05");
    Print("  window thread CPU, s",
          SpreadOf(throughWindow, [](const Run& r) { return r.windowCpu; }), "%.4f");
    Print("  job threads' CPU, s", SpreadOf(throughWindow, [](const Run& r) { return r.jobCpu; }),
          "%.3f");
    Print("    of it the worker's, s",
          SpreadOf(throughWindow, [](const Run& r) { return r.workerCpu; }), "%.3f");
    Print("  library threads' CPU, s",
          SpreadOf(throughWindow, [](const Run& r) { return r.libraryCpu; }), "%.4f");
    Print("bar paints a second",
          SpreadOf(throughWindow, [](const Run& r) { return r.paints / r.seconds; }), "%.1f");
    PrintMachine();
}

// The offscreen platform warns at every message box that it cannot pass on size hints.
void DropSizeHintWarnings(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

// The only argument is the folder for the jobs' files, made when missing.
int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(DropSizeHintWarnings);
    QApplication app(argc, argv);
    const QString data = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir::temp().filePath(QStringLiteral("vespra-bench-window"));
    TForm1 window;
    window.show();
    WindowWatch watch(window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1")));
    app.installEventFilter(&watch);
    const QScreen* screen = window.screen();
    std::printf("window jobs on the %s platform, display at %.0f Hz\n",
                qPrintable(QApplication::platformName()), screen ? screen->refreshRate() : 0.0);
    for (const Job& job : Jobs) Measure(job, data, window, watch);
    return 0;
}
