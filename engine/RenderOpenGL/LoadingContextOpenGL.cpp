/*
 * Builds a context in a given share group, or takes over a finished one, leaves it current on the
 * calling thread and undoes that in the destructor. Both factories construct the object only once
 * the context is current, since debug output is installed on the current context. The ownership
 * flag they pass decides whether the window is destroyed at the end or only the thread's state
 * released.
 */
#include "LoadingContextOpenGL.h"

#include "log/ZelLogChannel.h"

namespace E2 {

std::unique_ptr<LoadingContextOpenGL> LoadingContextOpenGL::Make(PlatformGL::Driver driver, PlatformGL::HGLRC shareRoot,
                                                                 const Debug& debug)
{
    if (!shareRoot)
        return nullptr;
    PlatformGL::HGLDC window = PlatformGL::CreateDeviceWindow(driver, 1, 1, "E2LoadingContext");
    PlatformGL::PIXELFORMATDESCRIPTOR pfd;
    // The device's own format: a config every context of the group shares.
    pfd.dwFlags = PlatformGL::PFD_DRAW_TO_WINDOW | PlatformGL::PFD_SUPPORT_OPENGL | PlatformGL::PFD_DOUBLEBUFFER;
    // Each step is skipped when the one before it failed: no window gives format 0, and format 0
    // leaves the context null, so the single check below catches them all.
    const int32_t format = window ? PlatformGL::ChoosePixelFormat(window, &pfd) : 0;
    PlatformGL::HGLRC context = nullptr;
    if (format && PlatformGL::SetPixelFormat(window, format, &pfd))
        context = PlatformGL::wglCreateContext(window, shareRoot, debug.on);
    if (!context || !PlatformGL::wglMakeCurrent(window, context)) {
        Zel::LogError("LoadingContextOpenGL::Make> no loading context: %s", PlatformGL::GetLastErrorText().c_str());
        if (context)
            PlatformGL::wglDeleteContext(context);
        if (window)
            PlatformGL::DestroyDeviceWindow(window);
        return nullptr;
    }
    std::unique_ptr<LoadingContextOpenGL> made(new LoadingContextOpenGL(window, context, true));
    made->InstallDebugOutput(debug);
    return made;
}

std::unique_ptr<LoadingContextOpenGL> LoadingContextOpenGL::Adopt(PlatformGL::HGLDC window, PlatformGL::HGLRC context,
                                                                  const Debug& debug)
{
    if (!window || !context)
        return nullptr;
    if (!PlatformGL::wglMakeCurrent(window, context)) {
        Zel::LogError("LoadingContextOpenGL::Adopt> the loading context is not current here: %s",
                      PlatformGL::GetLastErrorText().c_str());
        // Only the context is deleted; the window stays with whoever passed it in.
        PlatformGL::wglDeleteContext(context);
        PlatformGL::ReleaseThreadState();
        return nullptr;
    }
    std::unique_ptr<LoadingContextOpenGL> made(new LoadingContextOpenGL(window, context, false));
    made->InstallDebugOutput(debug);
    return made;
}

void LoadingContextOpenGL::InstallDebugOutput(const Debug& debug)
{
    if (!debug.on)
        return;
    m_debugOutput = std::make_unique<GLDebugOutput>(debug.allMessages, debug.synchronous);
    // Dropped when not installed, so a non-null pointer means there is something to uninstall
    // later.
    if (!m_debugOutput->IsInstalled())
        m_debugOutput.reset();
}

LoadingContextOpenGL::~LoadingContextOpenGL()
{
    // Asked once, before anything is unbound. When another context is current here, uninstalling
    // or unbinding would hit that one instead.
    const bool current = PlatformGL::wglGetCurrentContext() == m_context;
    if (m_debugOutput && current)
        m_debugOutput->Uninstall();
    m_debugOutput.reset();
    if (current)
        PlatformGL::wglMakeCurrent(m_window, nullptr);
    bool deleted = false;
    if (m_deleteOn) {
        // Not current here any more, so the device's thread may destroy it;
        // a job the queue did not start in time never runs.
        const PlatformGL::HGLRC context = m_context;
        // The flag set inside the job, not the call's result, tells whether the context is gone.
        m_deleteOn->Call(
            [context, &deleted] {
                PlatformGL::wglDeleteContext(context);
                deleted = true;
                return true;
            },
            kDeviceDeleteWaitMs);
        if (!deleted && m_deleteOn->IsOpen())
            Zel::LogWarning("LoadingContextOpenGL::~LoadingContextOpenGL> the device did not take the context's "
                            "deletion in time; it is deleted on its own thread");
    }
    // Reached with no queue, a closed queue or a job that never ran.
    if (!deleted)
        PlatformGL::wglDeleteContext(m_context);
    if (m_ownsWindow)
        PlatformGL::DestroyDeviceWindow(m_window);
    else
        PlatformGL::ReleaseThreadState(); // the window system's state of this thread
}

} // namespace E2
