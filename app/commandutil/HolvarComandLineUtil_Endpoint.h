#pragma once

#include "net/CXTCPServerDaemon.h"

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>

class CXStreamTCP;
struct CXSocketAddress;

// One connection to the command endpoint: a session that first checks that
// the peer belongs to the program's own user (off the accept thread, so a
// slow check never holds up other connections), then reads one command line
// at a time, runs it on the session's context and answers with the line's
// results and "= DONE =" in one write (the socket has TCP_NODELAY). A line
// longer than kMaxLine bytes is answered with an error once and dropped up
// to its end; a line holding a NUL byte is refused, never cut. The session
// marks itself finished when its connection ends.
//
// Sessions run on the endpoint's session threads ("HolvarComandLineUtil_Endpoint"):
// a thread whose session ended parks and takes the next connection's, so a
// burst of connections starts no thread for each once the threads are there.
// A connection finds a parked thread or starts one; the threads are the
// process's and stay parked between bursts.
class HolvarComandLineUtil_Endpoint final : public CXTCPServerDaemon::Endpoint
{
public:
    static constexpr size_t kMaxLine = size_t(1) << 20;

    enum class LineKind
    {
        Command,
        TooLong,
        HasNul,
    };

    HolvarComandLineUtil_Endpoint(CXTCPServerDaemon& daemon, std::unique_ptr<CXStreamTCP> stream);
    ~HolvarComandLineUtil_Endpoint() override;

    // Wakes a session blocked in a read (the daemon's shutdown).
    void Close() override;
    // Only once the session has returned, so deleting never waits on it.
    bool CanDelete() override;

    // The session threads, parked and busy: what a burst left behind.
    static size_t SessionThreadCount();

    // Runs the session on the calling session thread; marks it returned.
    void Serve();

private:
    struct SessionEnd;

    void Run();
    bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }
    bool IsPeerOfThisUser();
    // The next line and what it is; false once the connection has ended and
    // every line it brought was taken.
    bool ReadLine(std::string& pending, std::string& line, LineKind& kind);
    // Takes the first line whose end lies at or after from off pending.
    bool TakeLine(std::string& pending, size_t from, std::string& line);

    [[maybe_unused]] CXTCPServerDaemon& m_daemon;
    std::unique_ptr<CXStreamTCP> m_stream;
    // Shared with the thread that runs the session, which marks it last.
    std::shared_ptr<SessionEnd> m_end;
    std::atomic<bool> m_stopRequested{false};
    bool m_ended = false;
    // Dropping the rest of a line that was too long.
    bool m_skipping = false;
    // The second byte of a CR LF or LF CR pair that a read split; 0 for none.
    char m_pairedEnd = 0;
};

// The daemon's factory: a running session for the accepted stream (null for
// none), which refuses a peer of another user itself.
std::unique_ptr<CXTCPServerDaemon::Endpoint> CreateCommandEndpoint(CXTCPServerDaemon& daemon,
                                                                   std::unique_ptr<CXStreamTCP> stream);
// Whether the local TCP socket at that loopback port belongs to this
// process's user, from the system's socket table.
bool IsLocalPortOfThisUser(uint32_t addressNetworkOrder, uint16_t portHostOrder);

enum class ConnectionOwner
{
    Found,   // uid is the owner of the peer's socket
    None,    // no socket of this system is that peer
    Unknown, // the kernel's socket diagnostics cannot be asked
};
// The owner of the peer's end of an accepted loopback connection (peer and
// local as the accepted stream has them), asked of the kernel's socket
// diagnostics for that one socket: no walk through the socket tables.
ConnectionOwner OwnerOfConnection(const CXSocketAddress& peer, const CXSocketAddress& local, uid_t& uid);
// Whether the peer's socket belongs to this process's user: the socket
// diagnostics, or the socket tables when those cannot be asked.
bool IsConnectionOfThisUser(const CXSocketAddress& peer, const CXSocketAddress& local);
