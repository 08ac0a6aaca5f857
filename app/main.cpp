#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_recovery.h"
#include "engine/passes/pass_actions.h"
#include "forms/opening_path.h"
#include "forms/qt/Rix1.h"
#include "forms/qt/forms.h"
#include "forms/qt/session_end.h"
#include "forms/worker_state.h"

namespace {

// Qt does not let exceptions pass through its event loop: one that escapes a handler is shown
// here and the loop goes on.
class TApplication : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ShowException(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            ShowException(QString());
        }
        return false;
    }

  private:
    static void ShowException(const QString& message) {
        QMessageBox::critical(activeWindow(), applicationName(), message);
    }
};

// The program's file name without its folder, cut at its first dot, the first letter kept as
// it is and the rest in lower case.
QString ApplicationNameOf(const QString& programPath) {
    const QString name = QFileInfo(programPath).fileName().section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

// After the options Qt takes for itself, which QApplication has removed.
QString OpeningPathOf(const QStringList& arguments) {
    std::vector<std::string> utf8;
    for (const QString& argument : arguments.mid(1)) utf8.push_back(argument.toStdString());
    return QDir::toNativeSeparators(QString::fromStdString(OpeningPath(utf8)));
}

}  // namespace

int main(int argc, char* argv[]) {
    TApplication app(argc, argv);
    TApplication::setApplicationName(ApplicationNameOf(TApplication::applicationFilePath()));
    // Wayland and X11 find the desktop entry, and with it the icon, by this id.
    TApplication::setDesktopFileName(QStringLiteral(VESPRA_APP_ID));
    TApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.svg")));
    const std::unique_ptr<TForm1> form1 = MakeForms(OpeningPathOf(TApplication::arguments()));
    SessionEnd sessionEnd(*form1);
    form1->show();
    QTimer::singleShot(0, form1.get(), [&form1] { form1->AskAboutLeftFiles(EngineRecovery()); });
    // Qt ends the process with exit() when the display's connection breaks, as when the X
    // server goes at a logout that asks no program: the file at hand is finished first.
    std::atexit(FinishFilesInWork);
    const int exitCode = app.exec();
    // A quit the session manager asks for ends the loop without closing the window.
    if (!WorkerEnded()) form1->close();
    return exitCode;
}
