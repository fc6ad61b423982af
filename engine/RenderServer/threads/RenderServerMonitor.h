#pragma once

#include "sync/ZelCriticalSection.h"
#include "sync/ZelWEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Zel {
class Thread;
}

namespace E2 {

class RenderServerManager;
class RenderThreadManager;

// The watchdog thread "ServerMonitor": once a second it has the thread
// manager check its threads, so ended or stalled threads are noticed even
// when nothing else feeds the machine.
class RenderServerMonitor
{
public:
    static constexpr int32_t kPeriodMs = 1000;
    static constexpr int32_t kStopWaitMs = 1000;

    RenderServerMonitor(RenderServerManager* server, RenderThreadManager* threads);
    virtual ~RenderServerMonitor();

    bool Start();
    // False (the thread kept) when it did not end within a second.
    bool Stop();
    uint64_t GetChecks() const { return m_checks.load(); }
    RenderServerManager* GetServer() const { return m_server; }

private:
    static int32_t Entry(void* self);

    RenderServerManager* m_server;
    RenderThreadManager* m_threads;
    std::unique_ptr<Zel::Thread> m_thread;
    Zel::WEvent m_stop{true, false};
    std::atomic<int32_t> m_running{1};
    std::atomic<uint64_t> m_checks{0};
    Zel::CriticalSection m_lock{"RenderServerMonitor"};
};

} // namespace E2
