#pragma once

#include "DriveRun.h"

#include <memory>
#include <string>

namespace drive {

class DriveRenderer;
class DriveSession;

// The drive in a window of the desktop, for a program started on a display
// without "--quit": the world steps 1/30 s on each tick of a 33 ms timer of
// the main thread, and each frame drawn through the render server is shown
// in the window. Keys: A (or Up) and Z (or Down) move the throttle by a
// tenth, R turns the reverser round (forward, backward) while the throttle
// is shut, B puts the train brake on and off.
// Closing the window asks the program to quit.
//
// The main thread only (its message loop runs it).
class DriveWindow
{
public:
    DriveWindow();
    ~DriveWindow();
    DriveWindow(const DriveWindow&) = delete;
    DriveWindow& operator=(const DriveWindow&) = delete;

    // Loads the drive and shows its window; false with the reason.
    bool Open(const DriveOptions& options, std::string& error);
    void Close();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace drive
