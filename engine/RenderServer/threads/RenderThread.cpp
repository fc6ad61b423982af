#include "threads/RenderThread.h"

#include "events/ZelEventThreadManager.h"
#include "context/RenderContextState.h"
#include "manager/RenderContext.h"
#include "manager/RenderServerManager.h"
#include "manager/ServerBinding.h"
#include "stages/RenderWorkStage.h"
#include "threads/RenderThreadManager.h"
#include "threads/ZelClock.h"
#include "threads/ZelThread.h"

#include <thread>

namespace E2 {

RenderThread::RenderThread(RenderThreadManager* manager, const char* name, int32_t type, int32_t runningIndex,
                           int32_t indexInType)
    : m_manager(manager), m_name(name ? name : ""), m_type(type), m_runningIndex(runningIndex),
      m_indexInType(indexInType)
{
    m_indexedName = m_name + "_" + std::to_string(indexInType);
}

RenderThread::~RenderThread()
{
    if (m_thread && m_thread->IsRunning())
        m_thread.release(); // still running after a failed join: left to itself
}

bool RenderThread::Start(int32_t contextKind, RenderContext* shared)
{
    m_contextKind = contextKind;
    m_shared = shared;
    m_thread = std::make_unique<Zel::Thread>(Zel::PString(m_name.c_str()), &Entry, this, true);
    if (!m_thread->IsCreated())
        return false;
    return m_started.Lock(kStartWaitMs) && !m_aborted.load();
}

int32_t RenderThread::Entry(void* self)
{
    return static_cast<RenderThread*>(self)->Body();
}

int32_t RenderThread::Body()
{
    m_engineThread.store(Zel::GetCurrentThreadIndex());
    RenderServerManager* server = m_manager ? m_manager->GetServer() : nullptr;
    // Its server's queues and managers, never another running server's.
    ServerBinding::Scope bound(server ? server->GetBinding() : nullptr);
    const int32_t slot = m_type == kDraw ? 0 : m_type == kSwap ? 1 : -1;
    m_context = server ? server->CreateRenderContext(m_contextKind) : new RenderContext();
    if (!m_context || !m_context->Initialize(m_shared, slot) ||
        (m_context->GetStateCache() && !m_context->GetStateCache()->Reset())) {
        SetState(Failed);
        m_aborted.store(true);
    }
    m_started.Set();
    if (!m_aborted.load()) {
        while (m_manager->IsRunning() && !m_aborted.load()) {
            SetState(Idle);
            if (!m_gate.Lock(kGatePollMs))
                continue;
            if (m_aborted.load() || !m_manager->IsRunning())
                break;
            m_manager->MarkThreadBusy(this);
            const bool ok = StageLoop();
            m_manager->OnThreadSynchronized(this);
            if (!ok) {
                SetState(m_aborted.load() ? Aborted : Failed);
                break;
            }
        }
    }
    SetState(Terminating);
    if (m_context) {
        m_context->Release();
        delete m_context;
        m_context = nullptr;
    }
    if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry()) {
        RenderThreadTerminatedEvent message(this);
        static const Zel::PString sender = EventSenderTag(__FILE__, __LINE__);
        registry->PostMessage(message, 1, sender, nullptr, nullptr);
    }
    SetState(Terminated);
    return 0;
}

bool RenderThread::StageLoop()
{
    RenderWorkStage* stage;
    {
        std::lock_guard<std::mutex> hold(m_stageLock);
        m_inLoop.store(true);
        stage = m_stage;
    }
    SetState(EnteringMainLoop);
    bool ok = true;
    if (stage) {
        stage->OnThreadEnter(this, true, m_manager->GetStartFrame());
        while (m_manager->IsRunning() && m_manager->IsModeActive(m_activityMask.load())) {
            SetState(MainLoopWaiting);
            if (m_aborted.load()) {
                ok = false;
                break;
            }
            int32_t frame = 0;
            if (!stage->WaitForWork(frame)) {
                // Parked meanwhile: the mode mask follows at once.
                std::this_thread::yield();
                continue;
            }
            SetState(MainLoopExecuting);
            m_frameStartMs.store(Zel::GetMilliseconds());
            if (!stage->RunFrame(this, true, frame)) {
                ok = false;
                break;
            }
            if (m_context)
                m_context->EndFrame();
        }
        if (ok)
            SetState(ExitingMainLoop);
        stage->OnThreadExit(this, true);
    } else {
        // Nothing to run: wait to be parked again rather than spin.
        while (m_manager->IsRunning() && m_manager->IsModeActive(m_activityMask.load()) && !m_aborted.load())
            Zel::Sleep(5);
    }
    std::lock_guard<std::mutex> hold(m_stageLock);
    m_inLoop.store(false);
    return ok;
}

bool RenderThread::Stop()
{
    if (!m_thread)
        return true;
    if (m_thread->Stop(kStopWaitMs) == Zel::Thread::kNotFinished)
        return false;
    m_thread.reset();
    return true;
}

void RenderThread::Abort()
{
    m_aborted.store(true);
    if (RenderWorkStage* stage = GetStage())
        stage->SetActive(false);
    m_gate.Set();
}

bool RenderThread::SetStage(RenderWorkStage* stage)
{
    std::lock_guard<std::mutex> hold(m_stageLock);
    if (m_inLoop.load())
        return false;
    m_stage = stage;
    return true;
}

RenderWorkStage* RenderThread::GetStage() const
{
    std::lock_guard<std::mutex> hold(m_stageLock);
    return m_stage;
}

void RenderThread::Pause()
{
    m_gate.Reset();
    if (RenderWorkStage* stage = GetStage())
        stage->SetActive(false);
}

void RenderThread::Resume()
{
    if (RenderWorkStage* stage = GetStage())
        stage->SetActive(true);
    m_gate.Set();
}

void RenderThread::WakeForExit()
{
    if (RenderWorkStage* stage = GetStage())
        stage->SetActive(false);
    m_gate.Set();
}

void RenderThread::CheckState(int32_t expectedPhase)
{
    const int32_t state = m_state.load();
    if (expectedPhase == 1 && (state == MainLoopWaiting || state == MainLoopExecuting)) {
        const int64_t sinceFrame = Zel::GetMilliseconds() - m_frameStartMs.load();
        (void)sinceFrame; // read only; nothing acts on a slow frame yet
    }
}

} // namespace E2
