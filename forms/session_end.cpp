/*
 * Puts an end in order: dialogs first, then the main window, either by a posted close or by
 * closing at once and waiting for the worker.
 */
#include "forms/session_end.h"

#include "forms/worker_state.h"

void CloseForTheEnd(SessionEndView& view) {
    view.CloseDialogs();
    view.PostCloseMainWindow();
}

void EndNow(SessionEndView& view) {
    if (WorkerEnded()) return;
    view.CloseDialogs();
    view.CloseMainWindow();
    view.RunEventsUntil(StopAgainUnlessEnded);
}
