#include "net/CXSocketAddress.h"
#include "net/CXTCPServerDaemon.h"
#include "tasks/CXTaskHost.h"
#include "net/CXStreamTCP.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <ifaddrs.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Serves one connection on a thread of its own: echoes what arrives and
// finishes when the peer closes.
class EchoEndpoint : public CXTCPServerDaemon::Endpoint
{
public:
    EchoEndpoint(std::unique_ptr<CXStreamTCP> stream, std::atomic<int>* deleted)
        : m_stream(std::move(stream)), m_deleted(deleted)
    {
        m_stream->SetFlags(CXStreamTCPState, CXStreamTCPState);
        m_thread = std::thread([this] {
            uint8_t buffer[4096];
            for (;;) {
                const uint64_t got = m_stream->ReadBytes(buffer, sizeof buffer);
                if (got == 0)
                    break;
                m_stream->Write(buffer, got);
            }
            SetFinished();
        });
    }
    ~EchoEndpoint() override
    {
        Close();
        m_thread.join();
        if (m_deleted)
            ++*m_deleted;
    }
    void Close() override
    {
        ++closes;
        m_stream->Close();
    }

    std::atomic<int> closes{0};

private:
    std::unique_ptr<CXStreamTCP> m_stream;
    std::atomic<int>* m_deleted;
    std::thread m_thread;
};

CXSocketAddress Loopback(uint16_t port)
{
    CXSocketAddress address;
    address.FromText("127.0.0.1", port);
    return address;
}

template <typename Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        CXMainTaskHost().Pump();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(CXTCPServerDaemon, AcceptsHandsOverAndReapsConnections)
{
    std::atomic<int> made{0};
    std::atomic<int> deleted{0};
    auto factory = [&](CXTCPServerDaemon&, std::unique_ptr<CXStreamTCP> stream) {
        ++made;
        return std::unique_ptr<CXTCPServerDaemon::Endpoint>(new EchoEndpoint(std::move(stream), &deleted));
    };
    CXTCPServerDaemon first(0, factory);
    CXTCPServerDaemon second(0, factory);
    ASSERT_NE(first.Port(), 0);
    ASSERT_NE(second.Port(), 0);
    EXPECT_NE(first.Port(), second.Port());
    EXPECT_TRUE(first.IsListening());

    for (int round = 0; round < 3; ++round) {
        CXStreamTCP client;
        client.Connect(Loopback(first.Port()), 5000);
        ASSERT_TRUE(client.IsOpen());
        const char hello[] = "hello daemon";
        client.Write(hello, sizeof hello);
        char echo[sizeof hello] = {};
        ASSERT_EQ(client.ReadBytes(echo, sizeof echo), sizeof echo);
        EXPECT_STREQ(echo, hello);
        // The endpoint may answer before the daemon has filed it.
        EXPECT_TRUE(PumpUntil([&] { return first.EndpointCount() == 1u; }));
        client.Close();
        ASSERT_TRUE(PumpUntil([&] { return deleted.load() == round + 1; }));
        EXPECT_EQ(first.EndpointCount(), 0u);
    }
    EXPECT_EQ(made.load(), 3);
}

TEST(CXTCPServerDaemon, ListensOnLoopbackOnlyUnlessAskedOtherwise)
{
    // An address of this machine other than loopback, if it has one.
    in_addr other{};
    bool haveOther = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry && !haveOther; entry = entry->ifa_next) {
            if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
                other = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr;
                haveOther = (ntohl(other.s_addr) >> 24) != 127;
            }
        }
        freeifaddrs(list);
    }
    if (!haveOther)
        GTEST_SKIP() << "no address other than loopback";

    auto factory = [](CXTCPServerDaemon&, std::unique_ptr<CXStreamTCP>) {
        return std::unique_ptr<CXTCPServerDaemon::Endpoint>();
    };
    CXTCPServerDaemon loopback(0, factory);
    CXTCPServerDaemon everywhere(0, factory, false);
    CXSocketAddress address;
    CXStreamTCP client;
    address.Init(other.s_addr, loopback.Port());
    client.Connect(address, 2000);
    EXPECT_FALSE(client.IsOpen());
    address.Init(other.s_addr, everywhere.Port());
    client.Connect(address, 2000);
    EXPECT_TRUE(client.IsOpen());
}

TEST(CXTCPServerDaemon, NullFactoryMakesAnInertDaemon)
{
    const auto start = std::chrono::steady_clock::now();
    {
        CXTCPServerDaemon daemon(0, nullptr);
        EXPECT_FALSE(daemon.IsListening());
        EXPECT_FALSE(daemon.IsRunning());
        EXPECT_EQ(daemon.Host(), nullptr);
        EXPECT_EQ(daemon.Port(), 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
}

TEST(CXTCPServerDaemon, ConnectionsTheFactoryDeclinesAreLeftToIt)
{
    std::mutex lock;
    std::vector<std::unique_ptr<CXStreamTCP>> kept;
    CXTCPServerDaemon daemon(0, [&](CXTCPServerDaemon&, std::unique_ptr<CXStreamTCP> stream) {
        std::lock_guard<std::mutex> hold(lock);
        kept.push_back(std::move(stream));
        return std::unique_ptr<CXTCPServerDaemon::Endpoint>();
    });
    CXStreamTCP client;
    client.Connect(Loopback(daemon.Port()), 5000);
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> hold(lock);
        return kept.size() == 1;
    }));
    EXPECT_EQ(daemon.EndpointCount(), 0u);
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_TRUE(kept[0]->IsOpen());
    kept[0]->Write("x", 1);
    char byte = 0;
    EXPECT_EQ(client.ReadBytes(&byte, 1), 1u);
    EXPECT_EQ(byte, 'x');
}

// Never finishes by itself, and holds off its deletion until released.
class StubbornEndpoint : public CXTCPServerDaemon::Endpoint
{
public:
    StubbornEndpoint(std::unique_ptr<CXStreamTCP> stream, std::atomic<bool>* release, std::atomic<int>* closes)
        : m_stream(std::move(stream)), m_release(release), m_closes(closes)
    {
    }
    bool CanDelete() override { return m_release->load(); }
    void Close() override { ++*m_closes; }

private:
    std::unique_ptr<CXStreamTCP> m_stream;
    std::atomic<bool>* m_release;
    std::atomic<int>* m_closes;
};

TEST(CXTCPServerDaemon, ShutdownClosesEveryEndpointAndWaitsUntilItMayBeDeleted)
{
    std::atomic<bool> release{false};
    std::atomic<int> closes{0};
    auto daemon = std::make_unique<CXTCPServerDaemon>(0, [&](CXTCPServerDaemon&, std::unique_ptr<CXStreamTCP> s) {
        return std::unique_ptr<CXTCPServerDaemon::Endpoint>(new StubbornEndpoint(std::move(s), &release, &closes));
    });
    CXStreamTCP client;
    client.Connect(Loopback(daemon->Port()), 5000);
    ASSERT_TRUE(PumpUntil([&] { return daemon->EndpointCount() == 1; }));
    // Unfinished: the reaping step leaves it.
    for (int i = 0; i < 5; ++i)
        CXMainTaskHost().Pump();
    EXPECT_EQ(daemon->EndpointCount(), 1u);

    std::thread releaser([&] {
        while (closes.load() == 0)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(100ms);
        release.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    daemon.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    releaser.join();
    EXPECT_EQ(closes.load(), 1);
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 2s);
}

TEST(CXTCPServerDaemon, DestroyingWhileBlockedInAcceptIsPrompt)
{
    auto daemon = std::make_unique<CXTCPServerDaemon>(0, [](CXTCPServerDaemon&, std::unique_ptr<CXStreamTCP>) {
        return std::unique_ptr<CXTCPServerDaemon::Endpoint>();
    });
    ASSERT_TRUE(daemon->IsRunning());
    const auto start = std::chrono::steady_clock::now();
    daemon.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
}

// A burst of connections while the accept thread is busy handing one over
// waits in the listen backlog (128) instead of being dropped and retried a
// second later.
TEST(CXTCPServerDaemon, ABurstOfConnectionsWaitsInTheBacklog)
{
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> handed{0};
    CXTCPServerDaemon daemon(0, [&](CXTCPServerDaemon&, std::unique_ptr<CXStreamTCP> stream) {
        // The first hand-over holds the accept thread until the burst is in.
        std::unique_lock<std::mutex> hold(lock);
        released.wait_for(hold, 10s, [&] { return release; });
        ++handed;
        stream->Close();
        return std::unique_ptr<CXTCPServerDaemon::Endpoint>();
    });
    ASSERT_NE(daemon.Port(), 0);
    constexpr int kBurst = 100;
    std::vector<int> sockets;
    for (int i = 0; i < kBurst; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(daemon.Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ASSERT_TRUE(result == 0 || errno == EINPROGRESS);
        sockets.push_back(fd);
    }
    // Every handshake completes at once (a dropped one would retry after 1 s).
    int connected = 0;
    const auto deadline = std::chrono::steady_clock::now() + 500ms;
    for (const int fd : sockets) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, int(std::max<int64_t>(0, left.count()))) == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                ++connected;
        }
    }
    EXPECT_EQ(connected, kBurst);
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    released.notify_all();
    for (const int fd : sockets)
        ::close(fd);
}

// A burst larger than the backlog, arriving while every hand-over takes a
// while: each wake takes in what the backlog holds, so no handshake is
// dropped and retried a second later.
TEST(CXTCPServerDaemon, ABurstLargerThanTheBacklogIsTakenInWithoutARetry)
{
    std::atomic<int> handed{0};
    CXTCPServerDaemon daemon(0, [&](CXTCPServerDaemon&, std::unique_ptr<CXStreamTCP> stream) {
        std::this_thread::sleep_for(1ms);
        ++handed;
        stream->Close();
        return std::unique_ptr<CXTCPServerDaemon::Endpoint>();
    });
    ASSERT_NE(daemon.Port(), 0);
    constexpr int kBurst = 300;
    std::vector<int> sockets;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBurst; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(daemon.Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ASSERT_TRUE(result == 0 || errno == EINPROGRESS);
        sockets.push_back(fd);
        // Far more arrive in the time of one hand-over than it takes in.
        std::this_thread::sleep_for(50us);
    }
    int connected = 0;
    const auto deadline = start + 800ms;
    for (const int fd : sockets) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, int(std::max<int64_t>(0, left.count()))) == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                ++connected;
        }
    }
    EXPECT_EQ(connected, kBurst);
    EXPECT_TRUE(PumpUntil([&] { return handed.load() == kBurst; }));
    for (const int fd : sockets)
        ::close(fd);
}

// Accepted streams send small writes at once.
TEST(CXTCPServerDaemon, AcceptedStreamsHaveNoDelaySet)
{
    std::mutex lock;
    std::condition_variable checked;
    int noDelay = -1;
    CXTCPServerDaemon daemon(0, [&](CXTCPServerDaemon&, std::unique_ptr<CXStreamTCP> stream) {
        std::lock_guard<std::mutex> hold(lock);
        noDelay = stream->IsNoDelay() ? 1 : 0;
        checked.notify_all();
        stream->Close();
        return std::unique_ptr<CXTCPServerDaemon::Endpoint>();
    });
    CXStreamTCP client;
    client.Connect(Loopback(daemon.Port()), 2000);
    ASSERT_TRUE(client.HasSocket());
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(checked.wait_for(hold, 5s, [&] { return noDelay != -1; }));
    }
    EXPECT_EQ(noDelay, 1);
    // A stream of its own starts without it; the switch works both ways.
    EXPECT_FALSE(client.IsNoDelay());
    EXPECT_EQ(client.SetNoDelay(true), CXResultOK);
    EXPECT_TRUE(client.IsNoDelay());
    EXPECT_EQ(client.SetNoDelay(false), CXResultOK);
    EXPECT_FALSE(client.IsNoDelay());
    CXStreamTCP closed;
    EXPECT_EQ(closed.SetNoDelay(true), CXResultWrongState);
    EXPECT_FALSE(closed.IsNoDelay());
}

} // namespace
