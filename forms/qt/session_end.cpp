#include "forms/qt/session_end.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>

#include "engine/job.h"
#include "forms/qt/events_until.h"
#include "platform/end_requests.h"

namespace {

// Each modal window's own way out, as its close box gives it: Cancel for the password dialog,
// OK for a message. The next one up, if any, is then the active modal widget.
void CloseModalWindows() {
    for (int guard = 0; guard < 8; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->close()) return;
    }
}

}  // namespace

SessionEnd::SessionEnd(QWidget& window) : mainWindow(window) {
    const int descriptor = platform::WatchEndRequests();
    if (descriptor >= 0) {
        endRequests = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(endRequests, &QSocketNotifier::activated, this, &SessionEnd::EndRequested);
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this, &SessionEnd::CommitDataRequested);
}

// The notice may come inside a dialog's own event loop; the window is closed once the loops
// of the dialogs have returned.
void SessionEnd::EndRequested() {
    if (platform::TakeEndRequests(static_cast<int>(endRequests->socket())) == 0) return;
    CloseModalWindows();
    QMetaObject::invokeMethod(this, &SessionEnd::CloseMainWindow, Qt::QueuedConnection);
}

// The session manager waits for the answer to this request before it goes on with the logout,
// so a file being worked on is finished here, before returning. Without a job the program is
// left to the session's end like any other.
void SessionEnd::CommitDataRequested(QSessionManager&) {
    if (!platform::ThreadIsRunning(WorkerThread)) return;
    CloseModalWindows();
    CloseMainWindow();
    // A close already under way waits further down the stack; this request must not return
    // before the worker has ended all the same.
    RunEventsUntil([] { return !platform::ThreadIsRunning(WorkerThread); });
}

void SessionEnd::CloseMainWindow() {
    mainWindow.close();
}
