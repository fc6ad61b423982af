#pragma once

#include "PlatformGL.h"
#include "RenderServerManagerOpenGL.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace E2 {

// The OpenGL manager on our WGL-shaped layer: it makes the device window, its
// pixel format and the shared context on the control thread "E2::RenderInit"
// and keeps that context current there. Work that needs the context (a frame
// to present, the release of the device) is handed to that thread and run in
// its message pump.
//
// Locks: the job lock is a leaf lock, never held while a job runs.
class RenderServerManagerOpenGLWin32 : public RenderServerManagerOpenGL
{
public:
    static constexpr int32_t kDefaultWidth = 640;
    static constexpr int32_t kDefaultHeight = 480;
    static constexpr int32_t kDeviceJobWaitMs = 5000;

    RenderServerManagerOpenGLWin32();
    ~RenderServerManagerOpenGLWin32() override;

    bool InitGlobalDevice() override;
    bool ReleaseGlobalDevice() override;
    void PumpControlThreadMessages() override;

    // Runs the job on the control thread with the context current (at once
    // when called there) and waits up to timeoutMs for it; false when it did
    // not run in that time or the device is gone.
    bool RunOnDeviceThread(std::function<void()> job, int32_t timeoutMs = kDeviceJobWaitMs);
    // Clears the device window to the colour, reads the cleared frame back
    // (RGBA of its centre) and presents it.
    bool PresentClearedFrame(float red, float green, float blue, float alpha, uint8_t centre[4]);

    PlatformGL::HGLDC GetDeviceWindow() const { return m_window; }
    PlatformGL::Driver GetDriver() const { return m_driver; }

private:
    bool FailDevice(const char* summary);
    void RunPendingJobs();

    PlatformGL::Driver m_driver;
    PlatformGL::HGLDC m_window = nullptr;
    PlatformGL::HGLRC m_context = nullptr;
    std::mutex m_jobLock;
    std::condition_variable m_jobDone;
    std::deque<std::function<void()>> m_jobs;
    uint64_t m_jobsQueued = 0;
    uint64_t m_jobsRun = 0;
};

} // namespace E2
