#pragma once

#include "GLDeviceQueue.h"
#include "PlatformGL.h"

#include <memory>

namespace E2 {

// A loading thread's context: a 1x1 device window of its own (never drawn
// to or presented) with a context in the share group of the device's
// context, current on the thread that made it until it goes there.
class LoadingContextOpenGL : public GLLoadingContext
{
public:
    // Made current on the calling thread; null (with a log line) when the
    // window or the context cannot be made.
    static std::unique_ptr<LoadingContextOpenGL> Make(PlatformGL::Driver driver, PlatformGL::HGLRC shareRoot,
                                                      bool debug);
    ~LoadingContextOpenGL() override;
    LoadingContextOpenGL(const LoadingContextOpenGL&) = delete;
    LoadingContextOpenGL& operator=(const LoadingContextOpenGL&) = delete;

    PlatformGL::HGLRC GetContext() const { return m_context; }

private:
    LoadingContextOpenGL(PlatformGL::HGLDC window, PlatformGL::HGLRC context) : m_window(window), m_context(context) {}

    PlatformGL::HGLDC m_window;
    PlatformGL::HGLRC m_context;
};

} // namespace E2
