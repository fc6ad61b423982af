// Kept apart from the window layer's headers: Xlib's macros (None, Bool,
// Status) would meet its names.
#include "sdl/SdlXErrors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>

namespace win32::sdlx {

namespace {

std::mutex g_lock;
std::vector<uint64_t> g_resources;
Display* g_display = nullptr; // under g_lock

int OnError(Display*, XErrorEvent* error)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // A window lost mid-frame draws many errors: keep the list small.
    if (g_resources.size() < 256)
        g_resources.push_back(uint64_t(error->resourceid));
    return 0;
}

} // namespace

void InstallErrorHandler()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0)
        return;
    XSetErrorHandler(&OnError);
}

std::vector<uint64_t> TakeErrorResources()
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<uint64_t> out;
    out.swap(g_resources);
    return out;
}

uint64_t X11WindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return uint64_t(info.info.x11.window);
}

void NoteDisplayOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    std::lock_guard<std::mutex> lock(g_lock);
    g_display = info.info.x11.display;
}

void SyncPending()
{
    Display* display = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        display = g_display;
        g_display = nullptr;
    }
    if (display)
        XSync(display, False);
}

} // namespace win32::sdlx
