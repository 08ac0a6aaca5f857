#pragma once

// The last job's worker, as every part of the windows asks after it.
bool WorkerEnded();

// A worker created just before a close clears the stop as its first step, so the stop is
// raised again at every look until the worker has ended.
bool StopAgainUnlessEnded();
