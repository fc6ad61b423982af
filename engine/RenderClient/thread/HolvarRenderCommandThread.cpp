#include "thread/HolvarRenderCommandThread.h"

#include "log/ZelLogChannel.h"
#include "thread/RenderFrameClock.h"
#include "time/CXClock.h"
#include "time/CXTime.h"
#include "time/CXTimingScope.h"

#include <algorithm>
#include <chrono>

namespace HolvarRenderCommandThreadLocal {

// Waits for a signal are taken in slices so a thread that died unseen is noticed.
constexpr auto kSignalSlice = std::chrono::milliseconds(30);
// A drain waits this long on the queue between looks at the stop request.
constexpr int64_t kDrainWaitMillis = 30;
constexpr int64_t kTicksPerMilli = 10000; // system time counts 100 ns

// Monotonic seconds with millisecond resolution, from the kernel clock.
double NowSeconds()
{
    return double(CXClock::MonotonicMillis()) * 0.001;
}

} // namespace HolvarRenderCommandThreadLocal

HolvarRenderCommandThread::HolvarRenderCommandThread(const CXString& name) : CXThread(name)
{
    for (auto& fence : m_fences)
        fence = new E2::RenderIface::RenderFence();
}

HolvarRenderCommandThread::~HolvarRenderCommandThread()
{
    // The drain ends only on a closed queue: close it so destruction never hangs.
    Close();
    CXThread::StopAndWait();
    for (auto& fence : m_fences) {
        fence->Release();
        fence = nullptr;
    }
}

void HolvarRenderCommandThread::SetRunMode(bool fenced, uint32_t budgetMs)
{
    m_fenced.store(fenced);
    m_budgetMs.store(std::max<uint32_t>(budgetMs, 1));
}

void HolvarRenderCommandThread::SetFixedStep(float step)
{
    if (step > kLongStep)
        return;
    m_fixedStep.store(step);
}

void HolvarRenderCommandThread::Signal(bool Signals::*which)
{
    std::lock_guard<std::mutex> hold(m_signals.lock);
    m_signals.*which = true;
    m_signals.changed.notify_all();
}

bool HolvarRenderCommandThread::IsSet(bool Signals::*which)
{
    std::lock_guard<std::mutex> hold(m_signals.lock);
    return m_signals.*which;
}

void HolvarRenderCommandThread::WaitFor(bool Signals::*which)
{
    std::unique_lock<std::mutex> lock(m_signals.lock);
    while (!(m_signals.*which) && CXThread::IsRunning())
        m_signals.changed.wait_for(lock, HolvarRenderCommandThreadLocal::kSignalSlice);
}

void HolvarRenderCommandThread::StopFrameLoop()
{
    WaitFor(&Signals::started);
    {
        std::lock_guard<std::mutex> loop(m_loopMutex);
        m_stop = true;
    }
    WaitFor(&Signals::finished);
}

bool HolvarRenderCommandThread::IsRunning(bool wait)
{
    if (wait)
        WaitFor(&Signals::started);
    std::lock_guard<std::mutex> hold(m_signals.lock);
    return m_signals.started && !m_signals.finished;
}

void HolvarRenderCommandThread::Run()
{
    using namespace HolvarRenderCommandThreadLocal;
    RenderFrameClock& clock = RenderFrameClock::Get();
    if (!clock.WaitForRendererInit()) {
        Signal(&Signals::finished);
        Signal(&Signals::started);
        return;
    }
    const char* name = GetName().Text() ? GetName().Text() : "";
    CXTimingScope executeScope(CXString::Format("%s | Execute", name));
    CXTimingScope inFenceScope(CXString::Format("%s | UpdateInFence", name));
    CXTimingScope outsideScope(CXString::Format("%s | UpdateOutsideFence", name));

    const bool run = ShouldRun();
    Signal(&Signals::started);
    if (!run) {
        Signal(&Signals::finished);
        return;
    }

    const bool fenced = m_fenced.load();
    const int64_t budget = int64_t(m_budgetMs.load()) * kTicksPerMilli;
    double lastTime = NowSeconds();
    int32_t cursor = clock.WorldFrameNumber();
    int32_t previousFrame = cursor - 1;
    int32_t ringIndex = 0;
    bool stalling = false;

    bool open = Execute(CXFileTimeNow() + budget, &executeScope);
    while (open) {
        const int64_t turnStart = CXFileTimeNow();
        float step = 0.0f;
        if (fenced && cursor > clock.RenderAcknowledgedFrame()) {
            // Gated: the server has not reached this world frame's marker yet.
        } else if (m_fences[size_t(ringIndex)]->GetStatus() == E2::RenderIface::RenderFence::kStatusAwaitingServer) {
            // Once per stall: at a 1 ms budget a line a turn would flood the log.
            if (!stalling)
                Zel::LogWarning("**FENCE STALL**");
            stalling = true;
        } else {
            stalling = false;
            m_renderFrame = clock.RenderFrameIndex();
            const double now = NowSeconds();
            const float fixed = m_fixedStep.load();
            if (fixed < 0.0f) {
                float elapsed = float(now - lastTime);
                if (fenced) {
                    elapsed = clock.GetSharedFrameDuration(cursor, previousFrame, elapsed);
                    previousFrame = cursor;
                }
                step = elapsed * m_timeScale;
            } else {
                step = fixed * m_timeScale;
            }
            if (step <= 0.0f && m_renderFrame != 0)
                --m_renderFrame;
            lastTime = now;
            if (step > kLongStep)
                step = kLongStepReplacement;
        }

        {
            std::lock_guard<std::mutex> loop(m_loopMutex);
            if (m_stop || IsStopRequested())
                break;
            if (!fenced) {
                outsideScope.Begin();
                UpdateInFence(step, m_renderFrame);
                UpdateOutsideFence(step, m_renderFrame);
                outsideScope.End();
                cursor = std::max(cursor + 1, clock.WorldFrameNumber());
            } else if (step > 0.0f) {
                E2::RenderIface::RenderFence* fence = m_fences[size_t(ringIndex)];
                inFenceScope.Begin();
                fence->ClientStart(E2::RenderIface::RenderFence::Callback());
                UpdateInFence(step, m_renderFrame);
                fence->ClientFinish();
                ringIndex = (ringIndex + 1) % kFenceCount;
                m_ringIndex.store(ringIndex);
                inFenceScope.End();
                outsideScope.Begin();
                UpdateOutsideFence(step, m_renderFrame);
                outsideScope.End();
                cursor = std::max(cursor + 1, clock.WorldFrameNumber());
            }
        }
        open = Execute(turnStart + budget, &executeScope);
    }
    Signal(&Signals::finished);
    Drain();
    OnThreadExit();
}

// Runs posted commands until the queue is closed and empty, waiting on the
// queue between them rather than spinning. A stop request with nothing
// queued ends it too, so a thread stopped without a close still returns.
void HolvarRenderCommandThread::Drain()
{
    using namespace HolvarRenderCommandThreadLocal;
    for (;;) {
        if (!Execute(CXFileTimeNow() + kDrainWaitMillis * kTicksPerMilli))
            return;
        if (IsStopRequested() && QueuedCount() == 0)
            return;
    }
}
