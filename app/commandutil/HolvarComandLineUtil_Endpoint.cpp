#include "HolvarComandLineUtil_Endpoint.h"

#include "UtilCommandContext.h"
#include "UtilCommandReply.h"
#include "net/CXStreamTCP.h"
#include "results/VoskLogToResultsLog.h"
#include "log/ZelLogChannel.h"
#include "paths/CXFileSystem.h"
#include "threads/CXThread.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

bool IsLocalPortOfThisUser(uint32_t address, uint16_t port)
{
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%08X:%04X", address, port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            char local[64], remote[64];
            unsigned state = 0, uid = 0;
            if (std::sscanf(line.c_str(), " %*d: %63s %63s %x %*s %*s %*s %u", local, remote, &state, &uid) != 4)
                continue;
            std::string key = local;
            if (key.size() > 13) // an IPv4-mapped entry of the IPv6 table ends with the IPv4 form
                key = key.substr(key.size() - 13);
            if (key == wanted)
                return uid == ::getuid();
        }
    }
    return false;
}

ConnectionOwner OwnerOfConnection(const CXSocketAddress& peer, const CXSocketAddress& local, uid_t& uid)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return ConnectionOwner::Unknown;
    const timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's own socket: its local end is the peer's address, its remote
    // end this side's. Ports and addresses are in network order here.
    message.request.id.idiag_sport = peer.port;
    message.request.id.idiag_dport = local.port;
    message.request.id.idiag_src[0] = peer.address;
    message.request.id.idiag_dst[0] = local.address;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ConnectionOwner answer = ConnectionOwner::Unknown;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        ssize_t(sizeof message)) {
        alignas(nlmsghdr) char reply[8192];
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        // The kernel's messages end to end, each checked to lie inside the reply.
        size_t left = n > 0 ? size_t(n) : 0;
        for (const char* at = reply; left >= sizeof(nlmsghdr);) {
            const nlmsghdr* h = reinterpret_cast<const nlmsghdr*>(at);
            if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > left)
                break;
            const size_t step = std::min<size_t>(NLMSG_ALIGN(h->nlmsg_len), left);
            at += step;
            left -= step;
            if (h->nlmsg_type == NLMSG_ERROR) {
                // No such socket: nobody of this system's sockets is that peer.
                const nlmsgerr* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                if (h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT)
                    answer = ConnectionOwner::None;
                break;
            }
            if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                uid = static_cast<const inet_diag_msg*>(NLMSG_DATA(h))->idiag_uid;
                answer = ConnectionOwner::Found;
                break;
            }
        }
    }
    ::close(fd);
    return answer;
}

bool IsConnectionOfThisUser(const CXSocketAddress& peer, const CXSocketAddress& local)
{
    uid_t uid = 0;
    switch (OwnerOfConnection(peer, local, uid)) {
    case ConnectionOwner::Found:
        return uid == ::getuid();
    case ConnectionOwner::None:
        return false;
    case ConnectionOwner::Unknown:
        break;
    }
    // Without the kernel's socket diagnostics: the socket tables.
    return IsLocalPortOfThisUser(peer.address, peer.Port());
}

struct HolvarComandLineUtil_Endpoint::SessionEnd
{
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> returned{false};
};

namespace {

// The session threads. Lock order: the pool's lock alone (a session runs
// without it).
class SessionThreads
{
public:
    // The process's threads: never destroyed, as parked threads may outlive
    // every daemon.
    static SessionThreads& Shared()
    {
        static auto* const threads = new SessionThreads;
        return *threads;
    }

    // Queues the session for a parked thread, or starts a thread for it;
    // false (nothing queued) when no thread could be started for it.
    bool Run(HolvarComandLineUtil_Endpoint* session)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_waiting.push_back(session);
        // Every queued session has a thread of its own to come: a woken one
        // leaves the parked count only once it runs.
        if (m_parked >= m_waiting.size()) {
            m_wake.notify_one();
            return true;
        }
        m_threads.push_back(std::make_unique<SessionThread>(*this));
        SessionThread* thread = m_threads.back().get();
        hold.unlock();
        thread->StartWithoutWaiting();
        if (thread->IsRunning())
            return true;
        hold.lock();
        for (auto it = m_threads.begin(); it != m_threads.end(); ++it)
            if (it->get() == thread) {
                m_threads.erase(it);
                break;
            }
        // Refused by the system: this session is taken back while no thread
        // has it. When a thread that came free took it meanwhile, the session
        // still queued waits for the next thread to come free (at the latest
        // when the daemon's shutdown ends the others).
        const auto queued = std::find(m_waiting.begin(), m_waiting.end(), session);
        if (queued == m_waiting.end())
            return true;
        m_waiting.erase(queued);
        return false;
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_threads.size();
    }

private:
    class SessionThread final : public CXThread
    {
    public:
        explicit SessionThread(SessionThreads& owner) : CXThread("HolvarComandLineUtil_Endpoint"), m_owner(owner) {}
        void Run() override { m_owner.Serve(); }

    private:
        SessionThreads& m_owner;
    };

    void Serve()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            while (m_waiting.empty()) {
                ++m_parked;
                m_wake.wait(hold);
                --m_parked;
            }
            HolvarComandLineUtil_Endpoint* session = m_waiting.front();
            m_waiting.pop_front();
            hold.unlock();
            session->Serve(); // the session is not touched after it returns
            hold.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<HolvarComandLineUtil_Endpoint*> m_waiting;
    size_t m_parked = 0;
    std::vector<std::unique_ptr<SessionThread>> m_threads;
};

} // namespace

HolvarComandLineUtil_Endpoint::HolvarComandLineUtil_Endpoint(CXTCPServerDaemon& daemon,
                                                             std::unique_ptr<CXStreamTCP> stream)
    : m_daemon(daemon), m_stream(std::move(stream)), m_end(std::make_shared<SessionEnd>())
{
    // The accept thread makes this: it goes back to the next connection
    // without waiting for the session's thread.
    if (!SessionThreads::Shared().Run(this)) {
        Zel::LogWarning("HolvarComandLineUtil_Endpoint> no thread for a session: the connection is closed");
        m_stream->Close();
        m_end->returned.store(true, std::memory_order_release);
        SetFinished();
    }
}

HolvarComandLineUtil_Endpoint::~HolvarComandLineUtil_Endpoint()
{
    m_stopRequested.store(true, std::memory_order_release);
    if (m_stream)
        m_stream->Close(); // a read blocked in the session returns
    std::unique_lock<std::mutex> hold(m_end->lock);
    m_end->changed.wait(hold, [this] { return m_end->returned.load(std::memory_order_acquire); });
}

bool HolvarComandLineUtil_Endpoint::CanDelete()
{
    return m_end->returned.load(std::memory_order_acquire);
}

size_t HolvarComandLineUtil_Endpoint::SessionThreadCount()
{
    return SessionThreads::Shared().Count();
}

void HolvarComandLineUtil_Endpoint::Serve()
{
    // Kept here: once marked, this object may be deleted at any moment.
    const std::shared_ptr<SessionEnd> end = m_end;
    Run();
    {
        std::lock_guard<std::mutex> hold(end->lock);
        end->returned.store(true, std::memory_order_release);
    }
    end->changed.notify_all();
}

void HolvarComandLineUtil_Endpoint::Close()
{
    if (m_stream)
        m_stream->Close();
}

namespace {

// CR, LF, CR LF and LF CR each end a line once.
size_t LineEndLength(const std::string& text, size_t end)
{
    const size_t next = end + 1;
    if (next < text.size() && (text[next] == '\r' || text[next] == '\n') && text[next] != text[end])
        return 2;
    return 1;
}

HolvarComandLineUtil_Endpoint::LineKind KindOf(const std::string& line)
{
    if (line.size() > HolvarComandLineUtil_Endpoint::kMaxLine)
        return HolvarComandLineUtil_Endpoint::LineKind::TooLong;
    if (line.find('\0') != std::string::npos)
        return HolvarComandLineUtil_Endpoint::LineKind::HasNul;
    return HolvarComandLineUtil_Endpoint::LineKind::Command;
}

} // namespace

bool HolvarComandLineUtil_Endpoint::TakeLine(std::string& pending, size_t from, std::string& line)
{
    const size_t end = pending.find_first_of("\r\n", from);
    if (end == std::string::npos)
        return false;
    line.assign(pending, 0, end);
    const size_t length = LineEndLength(pending, end);
    // The pair's second byte may come with the next read; it ends nothing.
    if (length == 1 && end + 1 == pending.size())
        m_pairedEnd = pending[end] == '\r' ? '\n' : '\r';
    pending.erase(0, end + length);
    return true;
}

bool HolvarComandLineUtil_Endpoint::ReadLine(std::string& pending, std::string& line, LineKind& kind)
{
    char buffer[4096];
    size_t searched = 0;
    for (;;) {
        if (m_skipping) {
            // The tail of a line already answered as too long: dropped up to
            // its end, never run.
            std::string dropped;
            if (TakeLine(pending, 0, dropped)) {
                m_skipping = false;
                searched = 0;
                continue;
            }
            pending.clear();
        } else {
            if (TakeLine(pending, searched, line)) {
                kind = KindOf(line);
                return true;
            }
            searched = pending.size();
            if (pending.size() > kMaxLine) {
                // Answered at once, so that the client is not left waiting for
                // the end of an endless line.
                pending.clear();
                line.clear();
                m_skipping = true;
                kind = LineKind::TooLong;
                return true;
            }
        }
        if (m_ended) {
            if (m_skipping || pending.empty())
                return false;
            // A last line without a line end.
            line.swap(pending);
            pending.clear();
            kind = KindOf(line);
            return true;
        }
        const uint64_t n = m_stream->ReadBytes(buffer, sizeof buffer);
        if (n == 0 || m_stream->GetError() != CXResultOK)
            m_ended = true;
        if (n > 0 && n <= sizeof buffer)
            pending.append(buffer, size_t(n));
        if (m_pairedEnd != 0 && !pending.empty()) {
            if (pending.front() == m_pairedEnd)
                pending.erase(0, 1);
            m_pairedEnd = 0;
        }
    }
}

void HolvarComandLineUtil_Endpoint::Run()
{
    // The peer is checked here rather than on the accept thread, so that a
    // slow look-up never holds up the next connection.
    if (!IsPeerOfThisUser()) {
        m_stream->Close();
        SetFinished();
        return;
    }
    ResultsLog sessionLog;
    UtilCommandContext context(&sessionLog);
    context.SetRemote(true);
    // Read once for every session: a link read per connection is on the path
    // from accept to the first reply.
    static const CXString program = CXGetExecutablePath();
    m_stream->SetFlags(0x400, 0x400); // a read returns with what has arrived
    std::string pending;
    std::string line;
    LineKind kind = LineKind::Command;
    while (!IsStopRequested() && ReadLine(pending, line, kind)) {
        ResultsLog lineLog;
        context.PushLog(&lineLog);
        switch (kind) {
        case LineKind::TooLong:
            context.Log(ResultsLevelError, "Command line too long.");
            break;
        case LineKind::HasNul:
            context.Log(ResultsLevelError, "Command line holds a NUL character and is not run.");
            break;
        case LineKind::Command: {
            VoskLogToResultsLog route(CXString("HolvarUtil"), KUID(), &lineLog);
            context.ParseAndRun(program, line.c_str());
            break;
        }
        }
        context.PopLog();
        // A last line the peer ended its sending with is still answered.
        if (m_ended)
            m_stream->ClearError();
        // One write for the whole reply: a second small write would wait for
        // the peer's delayed acknowledgement of the first.
        std::string reply(FormatResultsLogReply(lineLog).View());
        reply += "= DONE =\r\n";
        m_stream->Write(reply.data(), reply.size());
        if (m_stream->GetError() != CXResultOK)
            break;
    }
    // The jobs of the session end with it; the daemon may then delete it.
    context.WaitForJobs();
    m_stream->Close();
    SetFinished();
}

bool HolvarComandLineUtil_Endpoint::IsPeerOfThisUser()
{
    const CXSocketAddress& peer = m_stream->GetRemoteAddress();
    CXSocketAddress local;
    m_stream->GetLocalAddress(local);
    if (IsConnectionOfThisUser(peer, local))
        return true;
    Zel::LogWarning("HolvarComandLineUtil_Endpoint::Run> a connection from another user (port %u) is refused",
                    unsigned(peer.Port()));
    return false;
}

std::unique_ptr<CXTCPServerDaemon::Endpoint> CreateCommandEndpoint(CXTCPServerDaemon& daemon,
                                                                   std::unique_ptr<CXStreamTCP> stream)
{
    if (!stream)
        return nullptr;
    return std::make_unique<HolvarComandLineUtil_Endpoint>(daemon, std::move(stream));
}
