#include "threads/RenderProfileThread.h"

#include "profile/ZelProfileMarkers.h"
#include "profile/ZelProfileThreads.h"
#include "threads/ZelThread.h"

namespace E2 {

namespace {

// The frame markers and the "ProfileThread" states around the wait,
// registered once per process.
struct ProfileThreadMarkers
{
    int32_t frameStart = Zel::ProfileRegisterMarker("START_FRAME", 0x80000000u, true);
    int32_t frameEnd = Zel::ProfileRegisterMarker("FrameEnd", 0x80000000u, false);
    int32_t active = Zel::ProfileRegisterRenderMarker("ProfileThread", 0);
    int32_t waitEnded = Zel::ProfileRegisterRenderMarker("ProfileThread", 4);
};

const ProfileThreadMarkers& ProfileThreadMarkerIds()
{
    static const ProfileThreadMarkers markers;
    return markers;
}

} // namespace

RenderProfileThread::RenderProfileThread() = default;

RenderProfileThread::~RenderProfileThread()
{
    // A thread that would not stop still reads this record: it is left to it.
    if (m_thread && m_thread->IsRunning())
        (void)m_thread.release();
}

bool RenderProfileThread::Start()
{
    if (m_thread)
        return true;
    m_thread = std::make_unique<Zel::Thread>(Zel::PString("RenderProfileThread"), &Entry, this, true);
    if (!m_thread->IsCreated())
        m_thread.reset();
    return true;
}

int32_t RenderProfileThread::Entry(void* self)
{
    static_cast<RenderProfileThread*>(self)->Run();
    return 0;
}

void RenderProfileThread::Run()
{
    Zel::ProfileRegisterThread();
    const ProfileThreadMarkers& markers = ProfileThreadMarkerIds();
    while (m_running.load()) {
        Zel::ProfileMark(markers.frameStart);
        Zel::ProfileRenderMark(markers.active, -1);
        m_wake.Lock(kPassWaitMs);
        Zel::ProfileRenderMark(markers.waitEnded, -1);
        Zel::ProfileMark(markers.frameEnd);
        m_passes.fetch_add(1);
        if (m_hook)
            m_hook();
    }
}

void RenderProfileThread::Signal()
{
    m_wake.Set();
}

void RenderProfileThread::RequestStop()
{
    m_running.store(false);
    m_wake.Set();
}

bool RenderProfileThread::StopAndJoin(int32_t timeoutMs)
{
    RequestStop();
    if (!m_thread)
        return true;
    if (!m_thread->WaitForExit(timeoutMs))
        return false;
    m_thread->Stop(0);
    m_thread.reset();
    return true;
}

bool RenderProfileThread::Destroy(int32_t timeoutMs)
{
    return StopAndJoin(timeoutMs);
}

} // namespace E2
