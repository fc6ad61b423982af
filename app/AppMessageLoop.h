#pragma once

#include "Win32.h"

// The main thread's one message loop. Each turn re-arms a 16 ms thread timer
// (so the task pump runs at least that often with no input), takes one
// message, lets Tab move the focus, offers the message to the toolkit's key
// router, the menu accelerators and the root window's dialog manager, else
// translates and dispatches it, pumps the main task host once and drains at
// most one pending WM_PAINT. A stop signal taken (AppTakeStopSignal) is
// turned into the toolkit's quit request. Ends on WM_QUIT or once the quit
// flag is seen;
// returns the wParam of the last message taken (WM_QUIT's exit code).
WPARAM AppMessageLoop();

// One turn; false when the loop is to end. timerId is the loop timer's id
// (0 before the first arming); last receives the message taken.
bool AppMessageLoopTurn(UINT_PTR& timerId, MSG& last);

// Moves the focus among root's tab stops for a Tab press that its target
// does not want for itself: forwards, or backwards while Shift is held. An
// edit control reached this way has all its text selected. True when the
// focus moved.
bool AppRouteTabKey(HWND root, const MSG& message);

// Hands "ForceClose" to each top-level window the toolkit still lists until
// none is left. Returns early, with a log line, when a window stays listed
// after its ForceClose, so that shutdown is never held up by it.
void AppForceCloseWindows();
