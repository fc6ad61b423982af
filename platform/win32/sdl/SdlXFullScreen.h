#pragma once

struct SDL_Window;

namespace win32::sdlx {

// Marks an SDL window as the desktop's full-screen window or takes the mark
// off (_NET_WM_STATE_FULLSCREEN). A window manager that follows the desktop
// conventions is asked, by the client message it listens for, to lay the
// window over the whole screen without its decorations; without one nobody
// answers the message, so the window's own state property is written, as a
// manager would. The window's size is the window layer's either way. False
// when the window is not an X11 one.
bool SetFullScreenState(SDL_Window* window, bool fullScreen);
// Whether the window's state property holds the full-screen mark.
bool HasFullScreenState(SDL_Window* window);

} // namespace win32::sdlx
