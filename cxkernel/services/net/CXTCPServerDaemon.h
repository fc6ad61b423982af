#pragma once

#include "sync/CXMutex.h"
#include "tasks/CXTask.h"
#include "threads/CXThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class CXStreamTCP;

// The kernel's small TCP server: listens on one IPv4 port, accepts on a
// thread of its own ("CXTCPServerDaemon") and hands each connection to an
// endpoint that the owner's factory makes. Finished endpoints are deleted on
// the main thread by the daemon's task on CXMainTaskHost; the destructor
// closes and deletes the rest.
//
// Listening is on 127.0.0.1 unless the owner asks for every interface, with a
// backlog of 128; each wake of the accept thread empties the backlog before
// it hands the connections over one by one, so a burst of more than 128
// waits instead of being dropped. Every accepted stream has TCP_NODELAY set. The factory runs
// on the accept thread: anything slow (a check of the peer, the first read) belongs on the
// endpoint's own thread, started with CXThread::StartWithoutWaiting so that a burst of
// connections never waits on the scheduler once per connection.
class CXTCPServerDaemon : public CXThread, public CXTask
{
public:
    // One accepted connection's handler. It sets finished when its connection
    // has ended and it no longer needs the daemon.
    class Endpoint
    {
    public:
        Endpoint() = default;
        virtual ~Endpoint() = default;
        Endpoint(const Endpoint&) = delete;
        Endpoint& operator=(const Endpoint&) = delete;

        // False holds off the deletion (the shutdown polls every 1 ms).
        virtual bool CanDelete() { return true; }
        // Ends the connection early; called by the shutdown.
        virtual void Close() {}

        void SetFinished() { finished.store(true, std::memory_order_release); }
        bool IsFinished() const { return finished.load(std::memory_order_acquire); }

        std::atomic<bool> finished{false};
    };

    // Called on the daemon's thread with each accepted, open stream, which it
    // owns from then on. The endpoint it returns is the daemon's; null serves
    // nothing. It must not wait for the main thread.
    using Factory =
        std::function<std::unique_ptr<Endpoint>(CXTCPServerDaemon& daemon, std::unique_ptr<CXStreamTCP> stream)>;

    // Port 0 asks for any free port; Port() then tells which one (0 when the
    // listener could not be set up). Without a factory the daemon is inert:
    // no socket, no thread, no task.
    CXTCPServerDaemon(uint16_t port, Factory factory, bool loopbackOnly = true);
    // Must run on a thread other than the daemon's own.
    ~CXTCPServerDaemon() override;

    uint16_t Port() const { return m_port; }
    bool IsListening() const;
    size_t EndpointCount();

    // How long the shutdown waits for an endpoint's CanDelete before it says
    // so in the log (it then keeps waiting).
    static constexpr int32_t kSlowEndpointMillis = 5000;

protected:
    void Run() override;
    void Step() override;

private:
    std::unique_ptr<CXStreamTCP> m_listener;
    std::set<Endpoint*> m_endpoints;
    Factory m_factory;
    CXMutex m_endpointLock;
    uint16_t m_port;
};
