#include "HolvarComandLineUtil_Endpoint.h"

#include "UtilCommandContext.h"
#include "UtilCommandReply.h"
#include "net/CXStreamTCP.h"
#include "results/VoskLogToResultsLog.h"
#include "log/ZelLogChannel.h"
#include "paths/CXFileSystem.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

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

HolvarComandLineUtil_Endpoint::HolvarComandLineUtil_Endpoint(CXTCPServerDaemon& daemon,
                                                             std::unique_ptr<CXStreamTCP> stream)
    : CXThread("HolvarComandLineUtil_Endpoint"), m_daemon(daemon), m_stream(std::move(stream))
{
    Start();
}

HolvarComandLineUtil_Endpoint::~HolvarComandLineUtil_Endpoint()
{
    if (IsRunning())
        RequestStop();
    if (m_stream)
        m_stream->Close(); // a read blocked in the session returns
    StopAndWait();
}

void HolvarComandLineUtil_Endpoint::Close()
{
    if (m_stream)
        m_stream->Close();
}

void HolvarComandLineUtil_Endpoint::Run()
{
    ResultsLog sessionLog;
    UtilCommandContext context(&sessionLog);
    context.SetRemote(true);
    const CXString program = CXGetExecutablePath();
    m_stream->SetFlags(0x400, 0x400); // a read returns with what has arrived
    std::string pending;
    bool ended = false;
    char buffer[4096];
    while (!ended && !IsStopRequested()) {
        // One line: CR, LF, CR LF and LF CR end it once; the last one may have none.
        size_t end = pending.find_first_of("\r\n");
        while (end == std::string::npos && !ended) {
            if (pending.size() > kMaxLine)
                break;
            const uint64_t n = m_stream->ReadBytes(buffer, sizeof buffer);
            if (n == 0 || m_stream->GetError() != CXResultOK) {
                ended = true;
                break;
            }
            // Only the new bytes are searched: the rest held no line end.
            const size_t searched = pending.size();
            pending.append(buffer, size_t(n));
            end = pending.find_first_of("\r\n", searched);
        }
        std::string line;
        bool tooLong = false;
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            size_t next = end + 1;
            if (next < pending.size() && (pending[next] == '\r' || pending[next] == '\n') &&
                pending[next] != pending[end])
                ++next;
            pending.erase(0, next);
        } else if (pending.size() > kMaxLine) {
            tooLong = true;
            pending.clear();
        } else if (!pending.empty()) {
            line.swap(pending);
        } else {
            break;
        }
        tooLong = tooLong || line.size() > kMaxLine;

        ResultsLog lineLog;
        context.PushLog(&lineLog);
        if (tooLong) {
            context.Log(ResultsLevelError, "Command line too long.");
        } else {
            VoskLogToResultsLog route(CXString("HolvarUtil"), KUID(), &lineLog);
            context.ParseAndRun(program, line.c_str());
        }
        context.PopLog();
        // A last line the peer ended its sending with is still answered.
        if (ended)
            m_stream->ClearError();
        const CXString reply = FormatResultsLogReply(lineLog);
        m_stream->Write(reply.Text(), reply.Length());
        m_stream->Write("= DONE =\r\n", 10);
        if (m_stream->GetError() != CXResultOK)
            break;
    }
    // The jobs of the session end with it; the daemon may then delete it.
    context.WaitForJobs();
    m_stream->Close();
    SetFinished();
}

std::unique_ptr<CXTCPServerDaemon::Endpoint> CreateCommandEndpoint(CXTCPServerDaemon& daemon,
                                                                   std::unique_ptr<CXStreamTCP> stream)
{
    if (!stream)
        return nullptr;
    const CXSocketAddress& peer = stream->GetRemoteAddress();
    if (!IsLocalPortOfThisUser(peer.address, peer.Port())) {
        Zel::LogWarning("CreateCommandEndpoint> a connection from another user (port %u) is refused",
                        unsigned(peer.Port()));
        stream->Close();
        return nullptr;
    }
    return std::make_unique<HolvarComandLineUtil_Endpoint>(daemon, std::move(stream));
}
