#pragma once

#include <QObject>

class QSessionManager;
class QSocketNotifier;
class QWidget;

// Ends the program as closing its main window does when the system asks it to end: on
// SIGTERM, SIGINT or SIGHUP, and when the session manager asks for the data to be saved at a
// logout or shutdown. The stop is raised, the file at hand is finished, then the window closes
// and the program ends. Dialogs the window has open are closed first: a question to the user
// would hold the session's end.
class SessionEnd : public QObject {
    Q_OBJECT

  public:
    explicit SessionEnd(QWidget& mainWindow);

  private:
    void EndRequested();
    void CommitDataRequested(QSessionManager& manager);
    void CloseMainWindow();

    QWidget& mainWindow;
    QSocketNotifier* endRequests = nullptr;
};
