/*
 * Offers window, pixel format and context calls in the style of WGL on top of two drivers: EGL
 * with off-screen pbuffers, and SDL with real windows. A caller creates a device window, chooses
 * and sets its format, creates a context, makes it current and then loads the GL entry points;
 * each step relies on what the one before stored in the window or the thread. The EGL display is
 * shared by the whole process, while the current context and the last error text are kept per
 * thread. Failures return false, null or 0 and leave their reason for GetLastErrorText.
 */
#include "PlatformGL.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace PlatformGL {

// Lives from CreateDeviceWindow to DestroyDeviceWindow. The config and surface are used only under
// Egl, the SDL window only under Sdl.
struct DeviceWindow
{
    Driver driver = Driver::Egl;
    int32_t width = 0;
    int32_t height = 0;
    // 0 until SetPixelFormat succeeds, then 1 for good; wglCreateContext refuses a window where it
    // is still 0.
    int32_t format = 0;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    SDL_Window* window = nullptr;
};

// The driver says which of the two handles is in use; the other keeps its empty value.
struct Context
{
    Driver driver = Driver::Egl;
    EGLContext egl = EGL_NO_CONTEXT;
    SDL_GLContext sdl = nullptr;
    // Written for both drivers but read back only under Egl, since SDL is asked for its own value.
    int32_t swapInterval = 1;
};

namespace {

// Success does not clear this, so the text means something only right after a call that failed on
// the same thread.
thread_local std::string t_lastError;
// A plain pointer that does not own the context. It changes only in wglMakeCurrent and
// wglDeleteContext, and only for the calling thread.
thread_local Context* t_current = nullptr;

// Returns false so that bool functions can fail in one statement; those that return a pointer or a
// number call it and then return their own empty value.
bool Fail(const std::string& text)
{
    t_lastError = text;
    return false;
}

// One display for the process: EGL's initialisation is not counted, so a
// terminate would pull the rug from every other context.
std::mutex g_displayLock;
// Set only after eglInitialize has succeeded. An Egl window cannot exist before that, so functions
// that are handed one use this directly.
EGLDisplay g_display = EGL_NO_DISPLAY;

// A failed attempt leaves g_display unset, so the next call tries again from the start.
EGLDisplay GetDisplay()
{
    std::lock_guard<std::mutex> hold(g_displayLock);
    if (g_display != EGL_NO_DISPLAY)
        return g_display;
    // An extension function has to be looked up at run time. A null result falls through to the
    // no-display failure below.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        Fail("eglGetPlatformDisplayEXT(surfaceless) gave no display");
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        Fail("eglInitialize failed with error " + std::to_string(eglGetError()));
        return EGL_NO_DISPLAY;
    }
    g_display = display;
    return g_display;
}

// Called once per loaded module. Returning 0 keeps the walk going; any other value would end it.
// The main program is listed with an empty name and is skipped.
int CollectDriverModule(dl_phdr_info* info, size_t, void* out)
{
    static const char* const kDrivers[] = {"_dri.so", "libGLX_mesa.so", "libEGL_mesa.so", "libgallium"};
    const char* name = info->dlpi_name;
    if (!name || !*name)
        return 0;
    for (const char* driver : kDrivers)
        if (std::strstr(name, driver)) {
            // The name is copied, and the break keeps a module that matches two patterns from
            // being listed twice.
            static_cast<std::vector<std::string>*>(out)->push_back(name);
            break;
        }
    return 0;
}

// The GL drivers stay loaded for the life of the process once a context has
// used them: the window system would otherwise unload and reload them with
// each display, and they keep state (and threads) that is not made for that.
void PinDriverModules()
{
    std::vector<std::string> modules;
    dl_iterate_phdr(&CollectDriverModule, &modules);
    // RTLD_NOLOAD loads nothing new and only finds a module that is already there; RTLD_NODELETE
    // then marks it as never to be unloaded. The returned handle is therefore not needed.
    for (const std::string& module : modules)
        ::dlopen(module.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

// An empty DISPLAY counts as unset. No other variable is looked at, so a session without DISPLAY
// gets the off-screen driver.
Driver DefaultDriver()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display ? Driver::Sdl : Driver::Egl;
}

const char* DriverName(Driver driver)
{
    return driver == Driver::Sdl ? "sdl" : "egl";
}

HGLDC CreateDeviceWindow(Driver driver, int32_t width, int32_t height, const char* title)
{
    // 16384 itself is still accepted; 16385 or 0 on either side is refused before anything is
    // allocated.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        Fail("bad device window size " + std::to_string(width) + "x" + std::to_string(height));
        return nullptr;
    }
    auto* dc = new DeviceWindow();
    dc->driver = driver;
    dc->width = width;
    dc->height = height;
    if (driver == Driver::Egl) {
        if (GetDisplay() == EGL_NO_DISPLAY) {
            delete dc;
            return nullptr;
        }
        return dc; // the surface comes with the pixel format
    }
    // SDL counts these calls, so each window takes one reference to the video subsystem. The
    // failure path below and DestroyDeviceWindow each give it back.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Fail(std::string("SDL video: ") + SDL_GetError());
        delete dc;
        return nullptr;
    }
    dc->window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                  height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!dc->window) {
        Fail(std::string("SDL_CreateWindow: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        delete dc;
        return nullptr;
    }
    return dc;
}

void DestroyDeviceWindow(HGLDC dc)
{
    if (!dc)
        return;
    if (dc->surface != EGL_NO_SURFACE)
        eglDestroySurface(g_display, dc->surface);
    // The window goes before the subsystem reference, because dropping the last reference shuts
    // SDL video down.
    if (dc->window) {
        SDL_DestroyWindow(dc->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    delete dc;
}

// Reports the size asked for at creation, not one read from the window system; a null window gives
// 0 by 0.
void GetClientSize(HGLDC dc, int32_t& width, int32_t& height)
{
    width = dc ? dc->width : 0;
    height = dc ? dc->height : 0;
}

// Returns 1 on success and 0 on failure. Under Egl the real choice is stored in dc->config, and
// the number is only a token that SetPixelFormat checks.
int32_t ChoosePixelFormat(HGLDC dc, const PIXELFORMATDESCRIPTOR* pfd)
{
    if (!dc || !pfd || pfd->nSize != sizeof(PIXELFORMATDESCRIPTOR)) {
        Fail("ChoosePixelFormat: no window or a bad descriptor");
        return 0;
    }
    if (!(pfd->dwFlags & PFD_SUPPORT_OPENGL)) {
        Fail("ChoosePixelFormat: only OpenGL formats are offered");
        return 0;
    }
    if (dc->driver == Driver::Sdl)
        return 1; // SDL picks the visual from the attributes set with the format
    // EGL treats these sizes as minimums: cDepthBits of 24 may give a config with 32.
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 pfd->cAlphaBits,
                                 EGL_DEPTH_SIZE,
                                 pfd->cDepthBits,
                                 EGL_STENCIL_SIZE,
                                 pfd->cStencilBits,
                                 EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, so the count has to be checked too.
    if (!eglChooseConfig(g_display, attributes, &dc->config, 1, &count) || count < 1) {
        Fail("eglChooseConfig found no pbuffer config");
        return 0;
    }
    return 1;
}

bool SetPixelFormat(HGLDC dc, int32_t format, const PIXELFORMATDESCRIPTOR* pfd)
{
    if (!dc || !pfd || format != 1)
        return Fail("SetPixelFormat: no window or an unknown format");
    if (dc->format != 0)
        return Fail("SetPixelFormat: the window already has a format"); // as on Windows
    if (dc->driver == Driver::Sdl) {
        // SDL keeps these attributes for the process, not per window. SDL_GL_CreateContext reads
        // the version and profile, so they must be set before wglCreateContext.
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, pfd->cAlphaBits);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, pfd->cDepthBits);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, pfd->cStencilBits);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (pfd->dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    } else {
        if (!dc->config)
            return Fail("SetPixelFormat: choose the format first");
        // A pbuffer's size is fixed when it is made. If that fails, dc->format stays 0 and the
        // call can be repeated.
        const EGLint size[] = {EGL_WIDTH, dc->width, EGL_HEIGHT, dc->height, EGL_NONE};
        dc->surface = eglCreatePbufferSurface(g_display, dc->config, size);
        if (dc->surface == EGL_NO_SURFACE)
            return Fail("eglCreatePbufferSurface failed with error " + std::to_string(eglGetError()));
    }
    dc->format = format;
    return true;
}

HGLRC wglCreateContext(HGLDC dc, HGLRC share, bool debug)
{
    if (!dc || dc->format == 0) {
        Fail("wglCreateContext: the window has no pixel format");
        return nullptr;
    }
    auto* context = new Context();
    context->driver = dc->driver;
    if (dc->driver == Driver::Egl) {
        // EGL creates contexts for the API bound on the calling thread, and that is OpenGL ES
        // unless changed.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            Fail("eglBindAPI(OpenGL) failed");
            delete context;
            return nullptr;
        }
        // A share context of the other driver is dropped here and the new context shares nothing;
        // the sdl path below fails instead.
        const EGLContext shared = share && share->driver == Driver::Egl ? share->egl : EGL_NO_CONTEXT;
        // A forward-compatible core context of 3.3 or later (the driver
        // gives its newest), as the back end asks WGL for.
        const EGLint wanted[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE,
                                 EGL_TRUE,
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 debug ? EGL_TRUE : EGL_FALSE,
                                 EGL_NONE};
        context->egl = eglCreateContext(g_display, dc->config, shared, wanted);
        if (context->egl == EGL_NO_CONTEXT) {
            Fail("eglCreateContext failed with error " + std::to_string(eglGetError()));
            delete context;
            return nullptr;
        }
        return context;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS,
                        SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG | (debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0));
    // SDL_GL_CreateContext makes the new context current, so the old pair is saved here and put
    // back at the end. That keeps SDL in step with t_current, which this function does not change.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    // SDL shares only with the context current where the new one is made.
    if (share && (share->driver != Driver::Sdl || t_current != share || previous != share->sdl)) {
        Fail("wglCreateContext: under sdl a context shares only with the calling thread's current one");
        delete context;
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
    context->sdl = SDL_GL_CreateContext(dc->window);
    // Reset at once, even when creation failed, or the next context made would share without being
    // asked to.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!context->sdl) {
        Fail(std::string("SDL_GL_CreateContext: ") + SDL_GetError());
        delete context;
        return nullptr;
    }
    // WGL's contexts are not current when made.
    SDL_GL_MakeCurrent(previousWindow, previous);
    return context;
}

bool wglDeleteContext(HGLRC context)
{
    if (!context)
        return Fail("wglDeleteContext: no context");
    // Only the calling thread's pointer is cleared, so a context must be released on any other
    // thread before it is deleted.
    if (t_current == context)
        t_current = nullptr;
    if (context->driver == Driver::Egl) {
        // EGL only marks a current context for deletion; releasing it first lets the destroy take
        // effect now.
        if (eglGetCurrentContext() == context->egl)
            eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(g_display, context->egl);
    } else {
        SDL_GL_DeleteContext(context->sdl);
    }
    delete context;
    return true;
}

bool wglMakeCurrent(HGLDC dc, HGLRC context)
{
    if (!context) {
        // The driver to release comes from the context that was current, not from dc, which may be
        // null here. t_current is cleared even if the driver call then fails.
        Context* current = t_current;
        t_current = nullptr;
        if (!current)
            return true;
        if (current->driver == Driver::Egl)
            return eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
        return SDL_GL_MakeCurrent(dc ? dc->window : SDL_GL_GetCurrentWindow(), nullptr) == 0;
    }
    if (!dc || dc->driver != context->driver)
        return Fail("wglMakeCurrent: the window and the context are of different drivers");
    if (context->driver == Driver::Egl) {
        if (!eglMakeCurrent(g_display, dc->surface, dc->surface, context->egl))
            return Fail("eglMakeCurrent failed with error " + std::to_string(eglGetError()));
    } else if (SDL_GL_MakeCurrent(dc->window, context->sdl) != 0) {
        return Fail(std::string("SDL_GL_MakeCurrent: ") + SDL_GetError());
    }
    // Reached only after the driver has switched, so a failed call leaves the earlier context
    // recorded.
    t_current = context;
    return true;
}

HGLRC wglGetCurrentContext()
{
    return t_current;
}

bool wglSwapIntervalEXT(int32_t interval)
{
    if (!t_current)
        return Fail("wglSwapIntervalEXT: no context is current");
    // SDL itself takes -1 for adaptive sync, but that is refused here for both drivers.
    if (interval < 0)
        return Fail("wglSwapIntervalEXT: the interval is negative");
    // The driver is asked first, so an interval it rejects is not recorded.
    if (t_current->driver == Driver::Sdl && SDL_GL_SetSwapInterval(interval) != 0)
        return Fail(std::string("SDL_GL_SetSwapInterval: ") + SDL_GetError());
    // A pbuffer is never presented: it keeps the interval it is given.
    t_current->swapInterval = interval;
    return true;
}

int32_t wglGetSwapIntervalEXT()
{
    if (!t_current)
        return -1;
    if (t_current->driver == Driver::Sdl)
        return SDL_GL_GetSwapInterval();
    return t_current->swapInterval;
}

bool SwapBuffers(HGLDC dc)
{
    if (!dc)
        return Fail("SwapBuffers: no window");
    // glFinish acts on the calling thread's current context and takes no window, so the context
    // that drew to dc must be current.
    if (dc->driver == Driver::Egl) {
        // A pbuffer has one buffer: finishing the frame is the swap.
        glFinish();
        return true;
    }
    SDL_GL_SwapWindow(dc->window);
    return true;
}

bool LoadEntryPoints(int32_t* code)
{
    if (!t_current)
        return Fail("LoadEntryPoints: no current context");
    // Makes GLEW load entry points the driver provides without listing their extension.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (code)
        *code = static_cast<int32_t>(result);
    // GLEW loads the GL functions before it looks for a GLX display, which EGL does not have, so
    // that error still leaves them usable. The caller may thus see a nonzero code together with
    // true.
    if (result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY) {
        PinDriverModules();
        return true;
    }
    return Fail(std::string("glewInit: ") + reinterpret_cast<const char*>(glewGetErrorString(result)));
}

void ReleaseThreadState()
{
    // Frees the data SDL keeps for the calling thread, which SDL does by itself only for threads
    // it started. t_current and t_lastError are not touched.
    SDL_TLSCleanup();
}

std::string GetLastErrorText()
{
    return t_lastError;
}

} // namespace PlatformGL
