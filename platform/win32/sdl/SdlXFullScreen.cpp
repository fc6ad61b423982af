// Kept apart from the window layer's headers: Xlib's macros (None, Bool,
// Status) would meet its names.
#include "sdl/SdlXFullScreen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace win32::sdlx {

namespace {

// The two actions a _NET_WM_STATE client message carries in its first data word.
constexpr long kRemove = 0, kAdd = 1;

// The outputs mean something only when this returns true, so callers use them after checking the
// answer. A null window, a window SDL runs on something other than X11 and one without an X window
// yet all give false.
bool X11Of(SDL_Window* window, Display*& display, Window& xwindow)
{
    SDL_SysWMinfo info;
    // SDL reads this version to know the layout of the caller's structure, so it must be filled
    // before the query or the query fails.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display && xwindow;
}

// The atoms of a window's state property.
std::vector<Atom> StateOf(Display* display, Window xwindow, Atom state)
{
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length 64 counts 32-bit units, so up to 64 atoms are read from the start of the
    // property.
    if (XGetWindowProperty(display, xwindow, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        // Xlib hands format 32 items over as C longs, which is also the width of Atom, so the cast
        // holds on 64-bit systems too. A window without the property reports no type and leaves
        // the list empty.
        if (type == XA_ATOM && format == 32) {
            const Atom* values = reinterpret_cast<const Atom*>(data);
            atoms.assign(values, values + count);
        }
        XFree(data);
    }
    return atoms;
}

// A window manager that follows the desktop conventions names its check window on the root.
bool ManagerRuns(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // An absent property or one of another type yields no items, so the count of one proves that
    // the check window is named.
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       data && count == 1;
    if (data)
        XFree(data);
    return found;
}

} // namespace

bool SetFullScreenState(SDL_Window* window, bool fullScreen)
{
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow))
        return false;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XWindowAttributes attributes{};
    // A manager acts on the message for windows it already manages. Before mapping, the property
    // is written instead, and the manager reads it when the window is mapped.
    const bool mapped = XGetWindowAttributes(display, xwindow, &attributes) && attributes.map_state != IsUnmapped;
    if (mapped && ManagerRuns(display)) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xwindow;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = fullScreen ? kAdd : kRemove;
        e.xclient.data.l[1] = long(full);
        e.xclient.data.l[3] = 1; // a normal application asks
        // The message goes to the root window with these two masks because that is where a window
        // manager listens; the window itself is named inside the event.
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        std::vector<Atom> atoms = StateOf(display, xwindow, state);
        // Erasing first keeps the mark from appearing twice when it is set again, and the window's
        // other states are written back unchanged.
        std::erase(atoms, full);
        if (fullScreen)
            atoms.push_back(full);
        XChangeProperty(display, xwindow, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    }
    // Xlib buffers requests, so this pushes them out without waiting for a reply. True therefore
    // means the request was sent, not that a manager has acted on it.
    XFlush(display);
    return true;
}

// This reads the property itself, so after a client message the answer changes only once the
// manager has updated it.
bool HasFullScreenState(SDL_Window* window)
{
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow))
        return false;
    const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    for (Atom atom : StateOf(display, xwindow, XInternAtom(display, "_NET_WM_STATE", False)))
        if (atom == full)
            return true;
    return false;
}

} // namespace win32::sdlx
