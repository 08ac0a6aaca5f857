#pragma once

// Ctrl+C, and the signals by which a system or a session ends a program (SIGTERM, SIGHUP; on
// Windows the console's close, logoff and shutdown), become the job's stop: the file at hand
// is finished, then the summary is told. A signal ignored when the program started, as under
// nohup, stays ignored.

namespace stop_signals {

// With restartCalls false, a call waiting for the terminal returns when a stop arrives, so
// that a prompt can end; during a job they go on, so that no file operation is cut short.
void Catch(bool restartCalls);

// The exit status that tells the stop (128 plus the signal's number; 130 for Ctrl+C), or 0
// before any.
int ExitStatus();

// The summary has been told: the system may end the program now.
void Done();

}  // namespace stop_signals
