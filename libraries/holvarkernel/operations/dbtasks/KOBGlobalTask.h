#pragma once

#include "text/CXString.h"

#include <cstdint>

class ResultsLog;

// The process's one background database job (the global task slot): a
// repair started for the shell or the content manager, which other threads
// watch through KOBGetRepairProgress. The slot is read and replaced only
// under the global task lock (recursive: a main-thread pump run while
// KOBStopGlobalTask waits may ask for the progress).

// Stops any global task, then starts a repair at the level on its own
// thread ("KOBGlobalRepair"), its messages going to extraLog when given. False
// when the thread could not start.
bool KOBStartDatabaseRepair(int32_t level, bool userRequested, ResultsLog* extraLog);
bool KOBStartGlobalRepair(int32_t level, bool userRequested, ResultsLog* extraLog);
// Asks the global task to cancel, waits for it (serving the main thread when
// called there), deletes it and empties the slot. Nothing when it is empty.
void KOBStopGlobalTask();
// 0 and the empty text, or the running repair's progress (0..1) and status
// text; whether a repair is running.
bool KOBGetRepairProgress(float& progress, CXString& status);
