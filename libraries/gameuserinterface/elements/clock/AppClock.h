#pragma once

// The interface's global clock: seconds (float64) since the first service
// step of the main thread, advanced once a turn by the interface module's
// update. Dialogs stamp their updates with it, contextual menus time their
// click guard by it and carets blink by it. Tests set it directly.
namespace AppClock {
double Get();
void Set(double seconds);
void Advance(double seconds);
// Moves the clock on to the given time; a clock already further on (a test
// or another world moved it) stays where it is. One atomic step, so an
// Advance from another thread meanwhile is never undone.
void RaiseTo(double seconds);
} // namespace AppClock
