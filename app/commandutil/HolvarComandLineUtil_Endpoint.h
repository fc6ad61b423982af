#pragma once

#include "net/CXTCPServerDaemon.h"
#include "threads/CXThread.h"

#include <memory>

class CXStreamTCP;

// One connection to the command endpoint: a session thread that reads one
// command line at a time, runs it on the session's context and answers with
// the line's results and "= DONE =". Only peers of the program's own user are
// served; a line longer than kMaxLine bytes is answered with an error and
// dropped. The session marks itself finished when its connection ends.
class HolvarComandLineUtil_Endpoint final : public CXTCPServerDaemon::Endpoint, public CXThread
{
public:
    static constexpr size_t kMaxLine = size_t(1) << 20;

    HolvarComandLineUtil_Endpoint(CXTCPServerDaemon& daemon, std::unique_ptr<CXStreamTCP> stream);
    ~HolvarComandLineUtil_Endpoint() override;

    // Wakes a session blocked in a read (the daemon's shutdown).
    void Close() override;
    // Only once the session thread has returned, so deleting never waits on it.
    bool CanDelete() override { return !IsRunning(); }
    void Run() override;

private:
    CXTCPServerDaemon& m_daemon;
    std::unique_ptr<CXStreamTCP> m_stream;
};

// The daemon's factory: a running session for the accepted stream, or null
// (the connection closed) when the peer belongs to another user.
std::unique_ptr<CXTCPServerDaemon::Endpoint> CreateCommandEndpoint(CXTCPServerDaemon& daemon,
                                                                   std::unique_ptr<CXStreamTCP> stream);
// Whether the local TCP socket at that loopback port belongs to this
// process's user, from the system's socket table.
bool IsLocalPortOfThisUser(uint32_t addressNetworkOrder, uint16_t portHostOrder);
