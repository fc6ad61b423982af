#include "threads/RenderServerMonitor.h"

#include "manager/RenderServerManager.h"
#include "manager/ServerBinding.h"
#include "threads/RenderThreadManager.h"
#include "threads/ZelThread.h"

namespace E2 {

RenderServerMonitor::RenderServerMonitor(RenderServerManager* server, RenderThreadManager* threads)
    : m_server(server), m_threads(threads)
{
}

RenderServerMonitor::~RenderServerMonitor()
{
    if (m_thread && m_thread->IsRunning())
        m_thread.release(); // could not be stopped: left to itself
}

bool RenderServerMonitor::Start()
{
    m_thread = std::make_unique<Zel::Thread>(Zel::PString("ServerMonitor"), &Entry, this, true);
    return true;
}

int32_t RenderServerMonitor::Entry(void* argument)
{
    auto* self = static_cast<RenderServerMonitor*>(argument);
    ServerBinding::Scope bound(self->m_server ? self->m_server->GetBinding() : nullptr);
    while (self->m_running.load()) {
        self->m_stop.Lock(kPeriodMs);
        if (self->m_running.load() && self->m_threads) {
            self->m_threads->CheckThreadState();
            self->m_checks.fetch_add(1);
        }
    }
    return 0;
}

bool RenderServerMonitor::Stop()
{
    m_running.exchange(0);
    m_stop.Set();
    if (!m_thread)
        return true;
    if (!m_thread->WaitForExit(kStopWaitMs))
        return false;
    m_thread->Stop(0);
    m_thread.reset();
    return true;
}

} // namespace E2
