#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace win32::sdlx {

// Xlib's own error handler ends the process on any error, and an X window
// another client destroys makes every later request for it one: a window
// lost that way must not end the program mid-frame. Our handler only records
// the resource each error names; the driver reads them after its polls.
// Installed once SDL's video has started; no effect without X11.
void InstallErrorHandler();
// The resources named by errors since the last call.
std::vector<uint64_t> TakeErrorResources();
// The X window of an SDL window; 0 when it has none (not X11).
uint64_t X11WindowOf(SDL_Window* window);
// Remembers the X display the window is on, for SyncPending.
void NoteDisplayOf(SDL_Window* window);
// Waits until the X server has answered every request sent so far, so that
// errors a lost window still draws (its own destruction among them) reach our
// handler before SDL puts Xlib's own back at its shutdown.
void SyncPending();

} // namespace win32::sdlx
