#include "LoadingContextOpenGL.h"

#include "log/ZelLogChannel.h"

namespace E2 {

std::unique_ptr<LoadingContextOpenGL> LoadingContextOpenGL::Make(PlatformGL::Driver driver, PlatformGL::HGLRC shareRoot,
                                                                 bool debug)
{
    if (!shareRoot)
        return nullptr;
    PlatformGL::HGLDC window = PlatformGL::CreateDeviceWindow(driver, 1, 1, "E2LoadingContext");
    PlatformGL::PIXELFORMATDESCRIPTOR pfd;
    // The device's own format: a config every context of the group shares.
    pfd.dwFlags = PlatformGL::PFD_DRAW_TO_WINDOW | PlatformGL::PFD_SUPPORT_OPENGL | PlatformGL::PFD_DOUBLEBUFFER;
    const int32_t format = window ? PlatformGL::ChoosePixelFormat(window, &pfd) : 0;
    PlatformGL::HGLRC context = nullptr;
    if (format && PlatformGL::SetPixelFormat(window, format, &pfd))
        context = PlatformGL::wglCreateContext(window, shareRoot, debug);
    if (!context || !PlatformGL::wglMakeCurrent(window, context)) {
        Zel::LogError("LoadingContextOpenGL::Make> no loading context: %s", PlatformGL::GetLastErrorText().c_str());
        if (context)
            PlatformGL::wglDeleteContext(context);
        if (window)
            PlatformGL::DestroyDeviceWindow(window);
        return nullptr;
    }
    return std::unique_ptr<LoadingContextOpenGL>(new LoadingContextOpenGL(window, context));
}

LoadingContextOpenGL::~LoadingContextOpenGL()
{
    if (PlatformGL::wglGetCurrentContext() == m_context)
        PlatformGL::wglMakeCurrent(m_window, nullptr);
    PlatformGL::wglDeleteContext(m_context);
    PlatformGL::DestroyDeviceWindow(m_window);
}

} // namespace E2
