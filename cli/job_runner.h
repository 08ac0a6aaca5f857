#pragma once

#include <chrono>
#include <functional>

#include "engine/passes/encode_job.h"

// Runs the job on a thread of its own, whose stack holds the deepest walk, and waits for its
// end itself: the program ends as soon as the job does. Between, every interval, tick is
// called on the calling thread, to redraw and to notice a stop.
void RunJobWatched(const PlannedRun& job, std::chrono::milliseconds interval,
                   const std::function<void()>& tick);
