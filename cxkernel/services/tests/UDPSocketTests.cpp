/*
 * Exercises UDP sockets, their endpoints, the resolver thread and the traffic counters over real
 * loopback sockets. An endpoint sends through the socket it is attached to; a socket's Poll()
 * takes in waiting datagrams and passes each to the endpoint of its sender, whose callback stores
 * it in a Received. Nothing arrives without a Poll(), so the tests call it after sending. The
 * counters, the clock and the resolver are process-wide, and the fixture puts them back after each
 * test.
 */
#include "net/UDPEndpoint.h"
#include "net/UDPEndpointDNSResolverThread.h"
#include "net/UDPSocket.h"
#include "net/UDPTrafficStats.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Received
{
    std::vector<std::string> datagrams;
    static void Callback(void* user, const uint8_t* bytes, int32_t length)
    {
        // The length is passed on because a datagram is raw bytes with no terminating zero.
        static_cast<Received*>(user)->datagrams.emplace_back(reinterpret_cast<const char*>(bytes), size_t(length));
    }
};

// Two sockets on 127.0.0.1 with an endpoint on each for the other.
struct Link
{
    UDPSocket a;
    UDPSocket b;
    UDPEndpoint aToB;
    UDPEndpoint bToA;
    Received atA;
    Received atB;

    bool Open()
    {
        // Port 0 lets the system pick a free port. Both sockets must be bound before the endpoints
        // are set, because each endpoint needs the port the other side was given.
        a.Bind(0);
        b.Bind(0);
        if (!a.IsOpen() || !b.IsOpen())
            return false;
        aToB.SetRemote(&a, Zel::String("127.0.0.1"), uint16_t(b.GetBoundPort()), false);
        bToA.SetRemote(&b, Zel::String("127.0.0.1"), uint16_t(a.GetBoundPort()), false);
        aToB.SetReceiveCallback(&Received::Callback, &atA);
        bToA.SetReceiveCallback(&Received::Callback, &atB);
        return aToB.IsAttached() && bToA.IsAttached();
    }
};

class UDPTest : public ::testing::Test
{
protected:
    // The counters are static and shared by every socket in the process, so a test that compares
    // totals has to start from zero.
    void SetUp() override { UDPTrafficStats::Reset(); }
    void TearDown() override
    {
        UDPTrafficStats::Reset();
        UDPTrafficStats::SetClock(nullptr);
        UDPEndpointDNSResolverThread::SetResolver(nullptr);
    }
};

TEST_F(UDPTest, ABurstOf40ArrivesAs32ThenEightOverTwoPolls)
{
    Link link;
    ASSERT_TRUE(link.Open());
    for (int i = 0; i < 40; ++i) {
        const std::string text = "datagram " + std::to_string(i);
        ASSERT_TRUE(link.aToB.Send(text.data(), int32_t(text.size())));
    }
    EXPECT_EQ(UDPTrafficStats::packetsSent, 40);

    // One poll takes at most 32 datagrams and returns true when it reached that limit, as more may
    // be waiting. The second takes the other 40 - 32 = 8, runs dry and returns false.
    EXPECT_TRUE(link.b.Poll());
    ASSERT_EQ(link.atB.datagrams.size(), 32u);
    EXPECT_FALSE(link.b.Poll()); // eight, then a receive that takes nothing
    ASSERT_EQ(link.atB.datagrams.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(link.atB.datagrams[size_t(i)], "datagram " + std::to_string(i));
    EXPECT_EQ(UDPTrafficStats::packetsReceived, 40);
    EXPECT_FALSE(link.b.Poll());

    // Replies come back to the other side's endpoint.
    ASSERT_TRUE(link.bToA.Send("pong", 4));
    link.a.Poll();
    ASSERT_EQ(link.atA.datagrams.size(), 1u);
    EXPECT_EQ(link.atA.datagrams[0], "pong");
}

struct NewSender
{
    int asked = 0;
    UDPEndpoint* answer = nullptr;
    static UDPEndpoint* Callback(void* user, const CXSocketAddress& sender, PtrBlockList& endpoints)
    {
        auto* self = static_cast<NewSender*>(user);
        ++self->asked;
        EXPECT_STREQ(sender.ToText().Text(), "127.0.0.1");
        // The list holds the endpoint that is already on the receiving socket; the stranger has
        // none there.
        EXPECT_EQ(endpoints.Count(), 1u);
        // Null drops the datagram. An endpoint receives it as if its own remote had sent it.
        return self->answer;
    }
};

TEST_F(UDPTest, DatagramsFromStrangersAreDroppedUnlessTheNewSenderCallbackTakesThem)
{
    Link link;
    ASSERT_TRUE(link.Open());
    UDPSocket stranger;
    stranger.Bind(0);
    UDPEndpoint strangerToB;
    strangerToB.SetRemote(&stranger, Zel::String("127.0.0.1"), uint16_t(link.b.GetBoundPort()), false);
    ASSERT_TRUE(strangerToB.IsAttached());

    // Sender and receiver add to the same counter. A send of 3 bytes adds 3, and an accepted
    // receive would add to it again, so exactly 3 shows that the dropped datagram was not counted.
    const int32_t bytesBefore = UDPTrafficStats::bytes;
    ASSERT_TRUE(strangerToB.Send("who", 3));
    link.b.Poll();
    EXPECT_TRUE(link.atB.datagrams.empty());
    EXPECT_EQ(UDPTrafficStats::packetsReceived, 0);
    EXPECT_EQ(UDPTrafficStats::bytes, bytesBefore + 3); // only the send counted

    NewSender newSender;
    link.b.SetNewSenderCallback(&NewSender::Callback, &newSender);
    strangerToB.Send("who", 3);
    link.b.Poll();
    // Being asked is not enough to count a datagram: the callback still answers null here, so
    // packetsReceived stays at 0.
    EXPECT_EQ(newSender.asked, 1);
    EXPECT_EQ(UDPTrafficStats::packetsReceived, 0);

    newSender.answer = &link.bToA; // handed to an existing endpoint this time
    strangerToB.Send("hey", 3);
    link.b.Poll();
    EXPECT_EQ(newSender.asked, 2);
    ASSERT_EQ(link.atB.datagrams.size(), 1u);
    EXPECT_EQ(link.atB.datagrams[0], "hey");
    EXPECT_EQ(UDPTrafficStats::packetsReceived, 1);
}

// A resolver that answers only when released, for the no-wait path.
std::mutex g_gateLock;
std::condition_variable g_gateChanged;
bool g_gateOpen = false;
std::atomic<int> g_lookups{0};

bool GatedResolver(const Zel::String& host, uint16_t port, CXSocketAddress& out)
{
    // Counted before the wait, so a lookup held at the gate is already included. The counter is
    // atomic because the lookup runs on another thread.
    ++g_lookups;
    std::unique_lock<std::mutex> hold(g_gateLock);
    // The predicate lets a lookup through at once when the gate is already open, and the limit of
    // five seconds keeps a failed test from blocking the thread for good.
    g_gateChanged.wait_for(hold, 5s, [] { return g_gateOpen; });
    if (std::strcmp(host.Text(), "peer.test") != 0)
        return false;
    out.FromText("127.0.0.1", port);
    return true;
}

TEST_F(UDPTest, NoWaitLeavesTheEndpointDetachedUntilTheLookupHasAnswered)
{
    g_gateOpen = false;
    g_lookups = 0;
    UDPEndpointDNSResolverThread::SetResolver(&GatedResolver);
    UDPSocket socket;
    socket.Bind(0);
    UDPEndpoint endpoint;
    endpoint.SetRemote(&socket, Zel::String("peer.test"), 9999, true);
    EXPECT_FALSE(endpoint.IsAttached());
    EXPECT_FALSE(endpoint.Send("x", 1));
    // Asking again while the first lookup is held must join it rather than start another. The
    // lookup count of 1 further down proves that.
    endpoint.SetRemote(&socket, Zel::String("peer.test"), 9999, true);
    EXPECT_FALSE(endpoint.IsAttached());

    {
        std::lock_guard<std::mutex> hold(g_gateLock);
        g_gateOpen = true;
    }
    g_gateChanged.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The endpoint does not attach by itself when the answer comes; a later SetRemote call picks
    // it up. The deadline ends the loop if no answer is ever taken.
    while (!endpoint.IsAttached() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        endpoint.SetRemote(&socket, Zel::String("peer.test"), 9999, true);
    }
    ASSERT_TRUE(endpoint.IsAttached());
    EXPECT_EQ(g_lookups.load(), 1);
    EXPECT_EQ(endpoint.GetAddress().Port(), 9999);
    EXPECT_EQ(socket.Endpoints().Count(), 1u);

    // A host that does not resolve leaves it detached, and nothing is listed.
    endpoint.SetRemote(&socket, Zel::String("nowhere.test"), 9999, false);
    EXPECT_FALSE(endpoint.IsAttached());
    EXPECT_EQ(socket.Endpoints().Count(), 0u);
    endpoint.Reset();
}

TEST_F(UDPTest, ClosingDetachesEndpointsAndPollReopensTheSamePort)
{
    Link link;
    ASSERT_TRUE(link.Open());
    const int32_t port = link.b.GetBoundPort();
    // CloseSocket() gives up only the system socket. The port and the attached endpoints stay, so
    // the next Poll() can bind again and datagrams still reach link.bToA.
    link.b.CloseSocket();
    EXPECT_FALSE(link.b.IsOpen());
    link.b.Poll();
    EXPECT_TRUE(link.b.IsOpen());
    EXPECT_EQ(link.b.GetBoundPort(), port);
    ASSERT_TRUE(link.aToB.Send("again", 5));
    link.b.Poll();
    ASSERT_EQ(link.atB.datagrams.size(), 1u);

    // Close() goes further: it detaches the endpoints as well, after which they can no longer
    // send.
    link.b.Close();
    EXPECT_FALSE(link.bToA.IsAttached());
    EXPECT_TRUE(link.b.Endpoints().IsEmpty());
    EXPECT_FALSE(link.bToA.Send("gone", 4));
}

// At namespace scope so that the lambda given to SetClock needs no capture.
double g_now = 0.0;

TEST_F(UDPTest, TrafficHistoriesAdvanceByTheApplicationClock)
{
    UDPTrafficStats::SetClock([] { return g_now; });
    g_now = 10.0;
    UDPTrafficStats::bytes = 100;
    UDPTrafficStats::packetsSent = 3;
    UDPTrafficStats::packetsReceived = 4;
    // The first update after a reset finds both ticks due. Each moves its counters into slot 0 of
    // its history and sets them back to zero.
    UDPTrafficStats::Update();
    EXPECT_EQ(UDPTrafficStats::bytesPerSecond[0], 100);
    EXPECT_EQ(UDPTrafficStats::sentPerSixSeconds[0], 3);
    EXPECT_EQ(UDPTrafficStats::receivedPerSixSeconds[0], 4);
    EXPECT_EQ(UDPTrafficStats::bytes, 0);

    UDPTrafficStats::bytes = 50;
    UDPTrafficStats::packetsSent = 1;
    g_now = 10.5; // before either tick
    UDPTrafficStats::Update();
    EXPECT_EQ(UDPTrafficStats::bytes, 50);
    // One second after 10.0 the byte history moves: 50 enters slot 0 and the 100 shifts to slot 1.
    // The packet counters keep their values, as only one of their six seconds has passed.
    g_now = 11.0; // the one-second tick only
    UDPTrafficStats::Update();
    EXPECT_EQ(UDPTrafficStats::bytesPerSecond[0], 50);
    EXPECT_EQ(UDPTrafficStats::bytesPerSecond[1], 100);
    EXPECT_EQ(UDPTrafficStats::packetsSent, 1);
    // 16.0 is six seconds after 10.0, so the packet histories shift too: 1 in front, 3 behind it.
    g_now = 16.0; // and the six-second tick
    UDPTrafficStats::Update();
    EXPECT_EQ(UDPTrafficStats::sentPerSixSeconds[0], 1);
    EXPECT_EQ(UDPTrafficStats::sentPerSixSeconds[1], 3);
    EXPECT_EQ(UDPTrafficStats::packetsSent, 0);
}

} // namespace
