#pragma once

#include <cstdint>
#include <string>

// Our WGL-shaped layer. A device window (the "DC") is either an EGL pbuffer on
// Mesa's surfaceless platform (no display needed: tests, CI, batch runs) or an
// SDL2 window on the X display. A context is made current on one thread at a
// time, as WGL's are; the caller keeps to that rule.
namespace PlatformGL {

struct DeviceWindow;
struct Context;
using HGLDC = DeviceWindow*;
using HGLRC = Context*;

enum class Driver : int32_t
{
    Egl = 0, // headless pbuffer
    Sdl = 1, // a window on the display
};

// Pixel format request, the fields of PIXELFORMATDESCRIPTOR the back end sets.
struct PIXELFORMATDESCRIPTOR
{
    uint16_t nSize = sizeof(PIXELFORMATDESCRIPTOR);
    uint16_t nVersion = 1;
    uint32_t dwFlags = 0;
    uint8_t cColorBits = 32;
    uint8_t cAlphaBits = 8;
    uint8_t cDepthBits = 24;
    uint8_t cStencilBits = 8;
};

constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020;

// "sdl" when an X display is named in DISPLAY, else "egl".
Driver DefaultDriver();
const char* DriverName(Driver driver);

// A device window of the given client size; null on failure (the reason in
// GetLastErrorText). The title is shown only by the sdl driver.
HGLDC CreateDeviceWindow(Driver driver, int32_t width, int32_t height, const char* title);
void DestroyDeviceWindow(HGLDC dc);
void GetClientSize(HGLDC dc, int32_t& width, int32_t& height);

// 1-based format number, 0 when the window offers none that fits.
int32_t ChoosePixelFormat(HGLDC dc, const PIXELFORMATDESCRIPTOR* pfd);
bool SetPixelFormat(HGLDC dc, int32_t format, const PIXELFORMATDESCRIPTOR* pfd);

// A forward-compatible 3.3 core context on the window's pixel format (which
// must be set), sharing objects with `share` when given (egl: any context of
// the layer; sdl: only the calling thread's current context, else null); a
// debug context when `debug` is set. It is not current when made.
HGLRC wglCreateContext(HGLDC dc, HGLRC share = nullptr, bool debug = false);
bool wglDeleteContext(HGLRC context);
// Current on the calling thread; null context releases the thread's one.
bool wglMakeCurrent(HGLDC dc, HGLRC context);
HGLRC wglGetCurrentContext();
// The swap interval of the calling thread's current context: 0 presents
// without waiting for the display's refresh. False without a current
// context; a pbuffer, which is never presented, takes any interval.
bool wglSwapIntervalEXT(int32_t interval);
// The current context's swap interval; -1 without a current context.
int32_t wglGetSwapIntervalEXT();
bool SwapBuffers(HGLDC dc);

// Loads the GL entry points through GLEW for the current context. Under EGL
// glewInit answers GLEW_ERROR_NO_GLX_DISPLAY (4) after loading them: that is
// success here. Returns glewInit's code through `code` when given.
bool LoadEntryPoints(int32_t* code = nullptr);

// Frees what the window system keeps for the calling thread; a thread that
// used the sdl driver calls it before it ends.
void ReleaseThreadState();

// The last failure of this layer on the calling thread.
std::string GetLastErrorText();

} // namespace PlatformGL
