#include "forms/qt/events_until.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int PollMilliseconds = 5;

}  // namespace

// The timer only wakes the wait for the next look.
void RunEventsUntil(const std::function<bool()>& finished) {
    QTimer poll;
    poll.start(PollMilliseconds);
    while (!finished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
