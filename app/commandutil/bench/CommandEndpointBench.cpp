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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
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

// A listening socket on 127.0.0.1 at a port the system picks, given back in port.
int ListenOnLoopback(int backlog, uint16_t& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, backlog);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// The yardstick: accept, then one thread per connection that answers each
// line it reads with the fixed reply in one write.
class BareServer
{
public:
    BareServer()
    {
        m_listen = ListenOnLoopback(64, m_port);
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

// 32 clients connecting at once, each timing its connect plus its first
// line's whole reply, against a thread-per-connection server that starts a
// thread for each accepted socket and answers with the same bytes. An
// iteration's time is its slowest client's; "mean_ms" is the clients' mean.
// Clients close with a reset, so no burst leaves ports waiting to close.

constexpr int kBurstClients = 32;

// Thread-per-connection with detached session threads that close their own
// sockets: a long run keeps no ended threads around.
class BareBurstServer
{
public:
    BareBurstServer()
    {
        m_listen = ListenOnLoopback(128, m_port);
        m_accept = std::thread([this] { Accept(); });
    }
    ~BareBurstServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_accept.join();
        ::close(m_listen);
        std::unique_lock<std::mutex> hold(m_mutex);
        for (int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
        m_ended.wait(hold, [this] { return m_open.empty(); });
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
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_open.insert(fd);
            }
            std::thread([this, fd] { Serve(fd); }).detach();
        }
    }
    void Serve(int fd)
    {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            pending.append(buffer, size_t(n));
            size_t end;
            bool failed = false;
            while (!failed && (end = pending.find('\n')) != std::string::npos) {
                pending.erase(0, end + 1);
                failed = ::send(fd, kReply.data(), kReply.size(), MSG_NOSIGNAL) != ssize_t(kReply.size());
            }
            if (failed)
                break;
        }
        std::lock_guard<std::mutex> hold(m_mutex);
        ::close(fd);
        m_open.erase(fd);
        m_ended.notify_all();
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::set<int> m_open;
};

// One client of a burst: connect, one request, its whole reply; the time in
// seconds, or a negative value when it failed.
double ConnectAndAsk(uint16_t port)
{
    const auto start = std::chrono::steady_clock::now();
    const int fd = Connect(port);
    if (fd < 0)
        return -1;
    const bool ok = RoundTrip(fd);
    const auto end = std::chrono::steady_clock::now();
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    return ok ? std::chrono::duration<double>(end - start).count() : -1;
}

void RunBursts(benchmark::State& state, uint16_t port)
{
    double sumMean = 0;
    for (auto _ : state) {
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<double> times(kBurstClients, 0);
        std::vector<std::thread> clients;
        for (int i = 0; i < kBurstClients; ++i) {
            clients.emplace_back([&, i] {
                ready.fetch_add(1);
                while (!go.load())
                    std::this_thread::yield();
                times[size_t(i)] = ConnectAndAsk(port);
            });
        }
        while (ready.load() < kBurstClients)
            std::this_thread::yield();
        go = true;
        for (auto& t : clients)
            t.join();
        if (std::any_of(times.begin(), times.end(), [](double t) { return t < 0; })) {
            state.SkipWithError("a client got no reply");
            return;
        }
        state.SetIterationTime(*std::max_element(times.begin(), times.end()));
        double sum = 0;
        for (double t : times)
            sum += t;
        sumMean += sum / kBurstClients;
    }
    state.counters["mean_ms"] = state.iterations() ? 1000 * sumMean / double(state.iterations()) : 0;
}

void BM_CommandEndpointConnect32AtOnce(benchmark::State& state)
{
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    if (daemon.Port() == 0) {
        state.SkipWithError("no endpoint");
        return;
    }
    RunBursts(state, daemon.Port());
}
BENCHMARK(BM_CommandEndpointConnect32AtOnce)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_BareThreadPerConnectionConnect32AtOnce(benchmark::State& state)
{
    BareBurstServer server;
    RunBursts(state, server.Port());
}
BENCHMARK(BM_BareThreadPerConnectionConnect32AtOnce)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
