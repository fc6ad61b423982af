#include "net/CXTCPServerDaemon.h"

#include "time/CXClock.h"
#include "net/CXSocketAddress.h"
#include "tasks/CXTaskHost.h"
#include "system/VoskLog.h"
#include "net/CXStreamTCP.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

namespace {

constexpr int32_t kRetryPauseMillis = 500;
// Room for bursts of connections while the accept thread hands one over.
constexpr int kListenBacklog = 128;
constexpr int32_t kPauseStepMillis = 10;
// Bounds what a flood of connections can make the accept thread hold.
constexpr size_t kMostTaken = 4096;

} // namespace

CXTCPServerDaemon::CXTCPServerDaemon(uint16_t port, Factory factory, bool loopbackOnly)
    : CXThread("CXTCPServerDaemon"), CXTask("CXTCPServerDaemon"), m_factory(std::move(factory)), m_port(port)
{
    if (!m_factory)
        return;
    m_listener = std::make_unique<CXStreamTCP>();
    m_listener->Listen(port, loopbackOnly, kListenBacklog);
    if (!m_listener->HasSocket()) {
        char line[128];
        std::snprintf(line, sizeof line, "CXTCPServerDaemon::CXTCPServerDaemon> cannot listen on port %u",
                      unsigned(port));
        VoskLog::LogToCurrent(3, line);
    }
    Start();
    CXMainTaskHost().Attach(this);
    if (port == 0) {
        CXSocketAddress local;
        m_listener->GetLocalAddress(local);
        m_port = local.Port();
    }
}

CXTCPServerDaemon::~CXTCPServerDaemon()
{
    if (CXTaskHost* host = Host())
        host->Detach(this);
    if (IsRunning())
        RequestStop();
    if (m_listener)
        m_listener->Close(); // wakes the blocked accept
    StopAndWait();
    m_listener.reset();

    m_endpointLock.Lock();
    for (Endpoint* endpoint : m_endpoints)
        endpoint->Close();
    for (Endpoint* endpoint : m_endpoints) {
        const auto start = std::chrono::steady_clock::now();
        bool reported = false;
        while (!endpoint->CanDelete()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!reported &&
                std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kSlowEndpointMillis)) {
                VoskLog::LogToCurrent(3, "CXTCPServerDaemon::~CXTCPServerDaemon> an endpoint is still busy; waiting");
                reported = true;
            }
        }
    }
    while (!m_endpoints.empty()) {
        Endpoint* endpoint = *m_endpoints.begin();
        m_endpoints.erase(m_endpoints.begin());
        m_endpointLock.Unlock();
        delete endpoint;
        m_endpointLock.Lock();
    }
    m_endpointLock.Unlock();
}

bool CXTCPServerDaemon::IsListening() const
{
    return m_listener && m_listener->HasSocket();
}

size_t CXTCPServerDaemon::EndpointCount()
{
    CXMutex::Hold hold(m_endpointLock);
    return m_endpoints.size();
}

void CXTCPServerDaemon::Run()
{
    // Connections taken from the backlog and not yet handed over. Each wake
    // takes in all the backlog holds before the slower hand-over, so that a
    // burst larger than the backlog waits here instead of being dropped (and
    // retried by its client a second later).
    std::deque<std::unique_ptr<CXStreamTCP>> taken;
    while (!IsStopRequested()) {
        if (taken.empty()) {
            std::unique_ptr<CXStreamTCP> stream = m_listener->Accept();
            if (!stream) {
                // A failed accept (or no listener at all) pauses, watching for the stop.
                for (int32_t waited = 0; waited < kRetryPauseMillis && !IsStopRequested();
                     waited += kPauseStepMillis)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseStepMillis));
                continue;
            }
            taken.push_back(std::move(stream));
        }
        while (taken.size() < kMostTaken) {
            std::unique_ptr<CXStreamTCP> more = m_listener->AcceptQueued();
            if (!more)
                break;
            taken.push_back(std::move(more));
        }
        std::unique_ptr<CXStreamTCP> stream = std::move(taken.front());
        taken.pop_front();
        // Request and reply: a reply goes out whole at once.
        stream->SetNoDelay(true);
        std::unique_ptr<Endpoint> endpoint = m_factory(*this, std::move(stream));
        if (endpoint) {
            CXMutex::Hold hold(m_endpointLock);
            m_endpoints.insert(endpoint.release());
        }
    }
}

void CXTCPServerDaemon::Step()
{
    CXMutex::Hold hold(m_endpointLock);
    for (auto it = m_endpoints.begin(); it != m_endpoints.end();) {
        Endpoint* endpoint = *it;
        if (endpoint->IsFinished() && endpoint->CanDelete()) {
            it = m_endpoints.erase(it);
            delete endpoint;
        } else {
            ++it;
        }
    }
}
