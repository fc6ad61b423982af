#pragma once

// SIGINT and SIGTERM as a request to end the program: the handler only
// records the signal (nothing else is safe inside it), and the message loop,
// which its 16 ms timer wakes, turns it into the ordinary quit request, so
// that the windows are force-closed and shutdown runs with its progress
// lines. The handler is reset on entry: a second signal while shutdown is
// still running ends the process the system's way. SIGPIPE is ignored while
// they are installed: a log line to a closed standard error only fails.
void AppInstallStopSignals();
// Puts back what was there before (tests).
void AppRemoveStopSignals();

// While set, a stop signal ends the process at once with exit code 1 and a
// line on standard error: start-up sets it while it waits for another program
// to release the asset database, when nothing has been loaded or changed yet
// and the loop that would act on the signal is not running.
void AppSetStopSignalEndsAtOnce(bool atOnce);

// Whether a stop signal came that nobody has taken yet (commands that run
// before the loop end early on it).
bool AppIsStopSignalPending();

// The stop signal received since the last call, or 0; takes it.
int AppTakeStopSignal();
// The signal's name for the log ("SIGINT", "SIGTERM").
const char* AppStopSignalName(int signal);
