#pragma once

#include <QObject>

#include "forms/session_end.h"

class QSessionManager;
class QSocketNotifier;
class QWidget;

// Ends the program as closing its main window does when the system asks it to end: on
// SIGTERM, SIGINT or SIGHUP, and when the session manager asks for the data to be saved at a
// logout or shutdown (see SessionEndView).
class SessionEnd : public QObject, private SessionEndView {
    Q_OBJECT

  public:
    explicit SessionEnd(QWidget& mainWindow);

  private:
    void EndRequested();
    void CommitDataRequested(QSessionManager& manager);

    void CloseDialogs() override;
    void CloseMainWindow() override;
    void PostCloseMainWindow() override;
    void RunEventsUntil(const std::function<bool()>& finished) override;

    QWidget& mainWindow;
    QSocketNotifier* endRequests = nullptr;
};
