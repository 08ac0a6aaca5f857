/*
 * Asks the platform whether the worker runs, raising the stop flag first where wanted.
 */
#include "forms/worker_state.h"

#include "engine/job.h"
#include "platform/thread.h"

bool WorkerEnded() {
    return !platform::ThreadIsRunning(WorkerThread);
}

bool StopAgainUnlessEnded() {
    StopRequested = 1;
    return WorkerEnded();
}
