#pragma once

#include "GLDebugOutput.h"
#include "GLDeviceQueue.h"
#include "PlatformGL.h"

#include <cstdint>
#include <memory>

namespace E2 {

// A loading, draw or swap thread's context: a 1x1 device window of its own
// (never presented) with a context in the share group of the device's
// context, current on the thread that made it until it goes there. With the
// debug setting it is a debug context with the driver's debug output of its
// own, as the device's is.
class LoadingContextOpenGL : public GLLoadingContext
{
public:
    struct Debug
    {
        bool on = false;
        bool allMessages = false;
        bool synchronous = true;
    };

    // Made current on the calling thread; null (with a log line) when the
    // window or the context cannot be made.
    static std::unique_ptr<LoadingContextOpenGL> Make(PlatformGL::Driver driver, PlatformGL::HGLRC shareRoot,
                                                      const Debug& debug);
    // A context made elsewhere (where its share root is current), made
    // current here on a window it does not own; null (context deleted) when
    // it cannot be made current.
    static std::unique_ptr<LoadingContextOpenGL> Adopt(PlatformGL::HGLDC window, PlatformGL::HGLRC context,
                                                       const Debug& debug);
    ~LoadingContextOpenGL() override;
    LoadingContextOpenGL(const LoadingContextOpenGL&) = delete;
    LoadingContextOpenGL& operator=(const LoadingContextOpenGL&) = delete;

    // A draw or swap thread's context goes on the device's thread (the
    // queue's), in order with the device's texture deletions: a texture the
    // device deletes hands the driver's views of it that this context made
    // over to this context, and a context destroyed at that moment on
    // another thread loses them (their texture's memory stays allocated for
    // good). Deleted where it is when the queue is closed or does not take
    // the job within kDeviceDeleteWaitMs.
    static constexpr int32_t kDeviceDeleteWaitMs = 5000;
    void DeleteOnDevice(GLDeviceQueueRef queue) { m_deleteOn = std::move(queue); }
    bool DeletesOnDevice() const { return m_deleteOn != nullptr; }

    PlatformGL::HGLRC GetContext() const { return m_context; }
    // The window it was made current on: its own, or the one it was adopted on.
    PlatformGL::HGLDC GetWindow() const { return m_window; }

private:
    LoadingContextOpenGL(PlatformGL::HGLDC window, PlatformGL::HGLRC context, bool ownsWindow)
        : m_window(window), m_context(context), m_ownsWindow(ownsWindow)
    {
    }
    void InstallDebugOutput(const Debug& debug);

    PlatformGL::HGLDC m_window;
    PlatformGL::HGLRC m_context;
    bool m_ownsWindow;
    std::unique_ptr<GLDebugOutput> m_debugOutput;
    GLDeviceQueueRef m_deleteOn;
};

} // namespace E2
