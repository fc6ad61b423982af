#include "HolvarComandLineUtil_Endpoint.h"
#include "NetTestSupport.h"
#include "net/CXStreamTCP.h"
#include "net/CXTCPServerDaemon.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// "version" over the command endpoint from 8 clients at once, each sending a
// line and waiting for its whole reply, against a bare thread-per-connection
// server on the same socket calls that answers every line with the same bytes.
// Connections are made before the timing starts; each iteration is one
// request from each of the 8 clients.

namespace {

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 50;
const std::string kRequest = "version\r\n";
const std::string kReply = "; <NULL> : version\r\n+ <NULL> : Build 76401\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n";

int Connect(uint16_t port)
{
    const int fd = nettest::ConnectLoopback(port);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Sends the request and reads up to the reply's end; false on a short or
// wrong reply, so a broken server cannot look fast.
bool RoundTrip(int fd)
{
    if (::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) != ssize_t(kRequest.size()))
        return false;
    std::string reply;
    char buffer[512];
    while (reply.size() < kReply.size()) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        reply.append(buffer, size_t(n));
    }
    return reply == kReply;
}

// The yardstick: accept, then one thread per connection that answers each
// line it reads with the fixed reply in one write.
class BareServer
{
public:
    BareServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_accept = std::thread([this] { Accept(); });
    }
    ~BareServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_accept.join();
        ::close(m_listen);
        std::lock_guard<std::mutex> hold(m_mutex);
        for (int fd : m_sessions)
            ::shutdown(fd, SHUT_RDWR);
        for (auto& t : m_threads)
            t.join();
        for (int fd : m_sessions)
            ::close(fd);
    }
    uint16_t Port() const { return m_port; }

private:
    void Accept()
    {
        while (!m_stop) {
            pollfd wait{m_listen, POLLIN, 0};
            if (::poll(&wait, 1, 50) != 1)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard<std::mutex> hold(m_mutex);
            m_sessions.push_back(fd);
            m_threads.emplace_back([fd] { Serve(fd); });
        }
    }
    static void Serve(int fd)
    {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            pending.append(buffer, size_t(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                pending.erase(0, end + 1);
                if (::send(fd, kReply.data(), kReply.size(), MSG_NOSIGNAL) != ssize_t(kReply.size()))
                    return;
            }
        }
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_mutex;
    std::vector<int> m_sessions;
    std::vector<std::thread> m_threads;
};

// kClients threads, each doing kRequestsPerClient round trips per iteration
// on its own connection; the iteration ends when all are done.
void RunClients(benchmark::State& state, uint16_t port)
{
    std::vector<int> fds;
    for (int i = 0; i < kClients; ++i) {
        const int fd = Connect(port);
        if (fd < 0) {
            state.SkipWithError("cannot connect");
            for (int open : fds)
                ::close(open);
            return;
        }
        fds.push_back(fd);
    }
    // The endpoint checks each peer's owner on its first line: keep that out of the timing.
    for (int fd : fds) {
        if (!RoundTrip(fd)) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
    std::atomic<bool> failed{false};
    for (auto _ : state) {
        std::vector<std::thread> clients;
        for (int fd : fds) {
            clients.emplace_back([fd, &failed] {
                for (int r = 0; r < kRequestsPerClient; ++r)
                    if (!RoundTrip(fd)) {
                        failed = true;
                        return;
                    }
            });
        }
        for (auto& t : clients)
            t.join();
        if (failed) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kClients * kRequestsPerClient);
    for (int fd : fds)
        ::close(fd);
}

void BM_CommandEndpointVersion8Clients(benchmark::State& state)
{
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    if (daemon.Port() == 0) {
        state.SkipWithError("no endpoint");
        return;
    }
    RunClients(state, daemon.Port());
}
BENCHMARK(BM_CommandEndpointVersion8Clients)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareThreadPerConnection8Clients(benchmark::State& state)
{
    BareServer server;
    RunClients(state, server.Port());
}
BENCHMARK(BM_BareThreadPerConnection8Clients)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
