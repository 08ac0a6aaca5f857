#include "forms/qt/session_end.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>

#include "forms/qt/events_until.h"
#include "platform/end_requests.h"

SessionEnd::SessionEnd(QWidget& window) : mainWindow(window) {
    const int descriptor = platform::WatchEndRequests();
    if (descriptor >= 0) {
        endRequests = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(endRequests, &QSocketNotifier::activated, this, &SessionEnd::EndRequested);
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this, &SessionEnd::CommitDataRequested);
}

// The notice may come inside a dialog's own event loop.
void SessionEnd::EndRequested() {
    if (platform::TakeEndRequests(static_cast<int>(endRequests->socket())) == 0) return;
    CloseForTheEnd(*this);
}

// The session manager waits for the answer to this request before it goes on with the logout.
void SessionEnd::CommitDataRequested(QSessionManager&) {
    EndNow(*this);
}

// The next one up, if any, is then the active modal widget.
void SessionEnd::CloseDialogs() {
    for (int guard = 0; guard < 8; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->close()) return;
    }
}

void SessionEnd::CloseMainWindow() {
    mainWindow.close();
}

void SessionEnd::PostCloseMainWindow() {
    QMetaObject::invokeMethod(this, &SessionEnd::CloseMainWindow, Qt::QueuedConnection);
}

void SessionEnd::RunEventsUntil(const std::function<bool()>& finished) {
    ::RunEventsUntil(finished);
}
