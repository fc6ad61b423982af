#include "messaging/HMEEndpoint.h"
#include "net/UDPEndpoint.h"
#include "net/UDPSocket.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using Datagram = std::vector<uint8_t>;

// An endpoint that keeps what it is handed and what it would put on the
// wire; a wire function, when set, decides what happens to each datagram.
class Recording : public HMEEndpoint
{
public:
    std::vector<std::string> received;
    std::vector<Datagram> sent;
    std::function<bool(const Datagram&)> wire;
    int disconnects = 0;
    std::vector<uint64_t> acknowledged;

    bool SendText(const std::string& text, uint64_t cookie = 0)
    {
        auto packet = std::make_unique<HMEPacket>();
        if (!text.empty())
            packet->Write(text.data(), text.size());
        packet->cookie = cookie;
        return Send(std::move(packet));
    }

protected:
    void HandlePacket(HMEPacket& packet) override
    {
        std::string text(size_t(packet.GetSize()), '\0');
        if (!text.empty())
            packet.ReadBytes(text.data(), text.size());
        received.push_back(text);
    }
    void OnDisconnected() override { ++disconnects; }
    void OnPacketAcknowledged(uint64_t cookie) override { acknowledged.push_back(cookie); }
    bool SendDatagram(const uint8_t* bytes, size_t length) override
    {
        Datagram d(bytes, bytes + length);
        sent.push_back(d);
        return wire ? wire(d) : true;
    }
};

// Two endpoints joined in memory: each one's datagrams reach the other
// unless the test's filter holds them back.
struct Pair
{
    CXTestClock clock;
    UDPEndpoint udpA, udpB; // never joined to a socket: the wire is ours
    Recording a, b;
    std::deque<Datagram> toA, toB;

    // The clocks start at the system's readings, or at the monotonic reading given.
    explicit Pair(int64_t monotonic = 0)
    {
        clock.Install();
        if (monotonic)
            clock.SetMonotonicNanos(monotonic);
        a.Attach(&udpA);
        b.Attach(&udpB);
        a.wire = [this](const Datagram& d) {
            toB.push_back(d);
            return true;
        };
        b.wire = [this](const Datagram& d) {
            toA.push_back(d);
            return true;
        };
    }
    void Pump()
    {
        while (!toA.empty() || !toB.empty()) {
            while (!toB.empty()) {
                Datagram d = toB.front();
                toB.pop_front();
                b.ReceiveDatagram(d.data(), int32_t(d.size()));
            }
            while (!toA.empty()) {
                Datagram d = toA.front();
                toA.pop_front();
                a.ReceiveDatagram(d.data(), int32_t(d.size()));
            }
        }
    }
};

TEST(HMEEndpoint, FragmentsSplitLargePacketsEvenly)
{
    Pair p;
    p.a.SetFragmentMode(1);
    p.b.SetFragmentMode(1);
    const struct
    {
        size_t bytes;
        std::vector<size_t> fragments;
    } cases[] = {{1197, {1197}}, {1198, {599, 599}}, {2500, {833, 833, 834}}, {0, {0}}};
    for (const auto& c : cases) {
        p.a.sent.clear();
        ASSERT_TRUE(p.a.SendText(std::string(c.bytes, 'x')));
        p.a.Tick();
        std::vector<size_t> sizes;
        for (const Datagram& d : p.a.sent)
            if (d[0] != 0)
                sizes.push_back(d.size() - 3);
        EXPECT_EQ(sizes, c.fragments) << c.bytes;
        ASSERT_FALSE(p.a.sent.empty());
        EXPECT_EQ(p.a.sent.back()[2] & 0x80, 0x80) << "the last fragment is marked";
        p.Pump();
        ASSERT_FALSE(p.b.received.empty());
        EXPECT_EQ(p.b.received.back(), std::string(c.bytes, 'x'));
    }
    // 127 fragments fit; one byte more is never sent.
    p.a.sent.clear();
    ASSERT_TRUE(p.a.SendText(std::string(127 * 1197 + 1, 'y')));
    p.a.Tick();
    EXPECT_TRUE(p.a.sent.empty());
    EXPECT_EQ(p.a.GetMaxDatagramPayload(), 1197);
}

TEST(HMEEndpoint, PacketsAheadWaitForTheMissingOneAndTheWindowHolds128)
{
    Pair p;
    const auto data = [](uint8_t seq, const std::string& text) {
        Datagram d{seq, 0};
        d.insert(d.end(), text.begin(), text.end());
        return d;
    };
    Datagram second = data(2, "two"), first = data(1, "one");
    p.b.ReceiveDatagram(second.data(), int32_t(second.size()));
    EXPECT_TRUE(p.b.received.empty());
    p.b.ReceiveDatagram(first.data(), int32_t(first.size()));
    EXPECT_EQ(p.b.received, (std::vector<std::string>{"one", "two"}));

    // 128 packets ahead are held, the 129th dropped.
    for (int ahead = 1; ahead <= 129; ++ahead) {
        Datagram d = data(uint8_t(3 + ahead), std::to_string(ahead));
        p.b.ReceiveDatagram(d.data(), int32_t(d.size()));
    }
    Datagram missing = data(3, "three");
    p.b.ReceiveDatagram(missing.data(), int32_t(missing.size()));
    ASSERT_GE(p.b.received.size(), 3u);
    EXPECT_EQ(p.b.received[2], "three");
    EXPECT_LT(p.b.received.size(), size_t(3 + 129));
}

TEST(HMEEndpoint, AcknowledgementsRetransmissionsKeepAlivesAndTimeOuts)
{
    Pair p;
    ASSERT_TRUE(p.a.SendText("hello", 7));
    p.a.Tick();
    p.Pump();
    EXPECT_EQ(p.b.received, std::vector<std::string>{"hello"});
    // b owes an acknowledgement; it goes after 1 s.
    p.clock.AdvanceMillis(1100);
    p.b.Tick();
    p.Pump();
    EXPECT_EQ(p.a.acknowledged, std::vector<uint64_t>{7});

    // A duplicate of the acknowledged packet is acknowledged once more.
    const Datagram duplicate{1, 0, 'h'};
    p.b.sent.clear();
    p.b.ReceiveDatagram(duplicate.data(), 3);
    p.clock.AdvanceMillis(1100);
    p.b.Tick();
    ASSERT_EQ(p.b.sent.size(), 1u);
    EXPECT_EQ(p.b.sent[0], (Datagram{0, 1}));
    p.Pump();

    // A lost packet goes again after 2 s; five unanswered transmissions
    // drop the peer.
    p.a.wire = [](const Datagram&) { return true; }; // lost on the way
    ASSERT_TRUE(p.a.SendText("lost"));
    p.a.Tick();
    size_t transmissions = 1;
    for (int second = 0; second < 200 && p.a.IsAttached(); ++second) {
        const size_t before = p.a.sent.size();
        p.clock.AdvanceMillis(1000);
        p.a.Tick();
        for (size_t i = before; i < p.a.sent.size(); ++i)
            transmissions += p.a.sent[i][0] == 2;
    }
    EXPECT_FALSE(p.a.IsAttached());
    EXPECT_EQ(transmissions, 5u);
    EXPECT_EQ(p.a.disconnects, 2); // the fresh start of Attach, then the time-out
}

TEST(HMEEndpoint, SilenceSendsKeepAlivesEvery30SecondsAndDropsThePeerAfter300)
{
    // Whatever the clock reads at the start: 1000000015838 ns is a reading at
    // which time kept in seconds as floating point found 300 s past at 300.
    for (const int64_t start : {int64_t(0), int64_t(1000000015838), int64_t(123456789), int64_t(3) << 60}) {
        Pair p(start);
        p.b.wire = [](const Datagram&) { return true; };
        int seconds = 0;
        while (seconds < 400 && p.b.IsAttached()) {
            p.clock.AdvanceMillis(1000);
            ++seconds;
            p.b.Tick();
        }
        EXPECT_EQ(seconds, 301) << start;
        size_t keepAlives = 0;
        for (const Datagram& d : p.b.sent)
            keepAlives += d == Datagram{0, 0};
        EXPECT_EQ(keepAlives, 9u) << start;              // at 31, 62, ... 279 s
        EXPECT_EQ(p.b.sent.back(), (Datagram{0, 0, 0})); // the close notice
    }
}

TEST(HMEEndpoint, ACloseNoticeDisconnectsAndAOneByteDatagramDoesNot)
{
    Pair p;
    const uint8_t lone = 5;
    p.b.ReceiveDatagram(&lone, 1);
    EXPECT_TRUE(p.b.IsAttached());
    const Datagram close{0, 0, 0};
    p.b.ReceiveDatagram(close.data(), 3);
    EXPECT_FALSE(p.b.IsAttached());
    EXPECT_FALSE(p.b.SendText("late"));
}

TEST(HMEEndpoint, ScrambledPacketsArrivePlainAndShortNoncesTravelPlain)
{
    Pair p;
    ASSERT_TRUE(p.a.SetPeerNonce(p.b.GetLocalNonce()));
    ASSERT_TRUE(p.b.SetPeerNonce(p.a.GetLocalNonce()));
    const std::string text = "a packet the wire should not show as it is";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(p.a.SendText(text));
    p.a.Tick();
    std::string wire(p.a.sent.at(0).begin() + 2, p.a.sent.at(0).end());
    EXPECT_NE(wire, text);
    p.Pump();
    EXPECT_EQ(p.b.received, (std::vector<std::string>{text, text, text}));

    Pair plain;
    EXPECT_FALSE(plain.a.SetPeerNonce("short"));
    ASSERT_TRUE(plain.a.SendText("visible"));
    plain.a.Tick();
    EXPECT_EQ(std::string(plain.a.sent.at(0).begin() + 2, plain.a.sent.at(0).end()), "visible");
}

// Over real loopback UDP, with a wire that drops every seventh datagram and
// swaps each fifth with the next.
class Lossy : public Recording
{
public:
    explicit Lossy(UDPEndpoint& udp) : m_udp(udp) {}

protected:
    bool SendDatagram(const uint8_t* bytes, size_t length) override
    {
        ++m_count;
        if (m_count % 7 == 0)
            return true;
        if (m_count % 5 == 0) {
            m_delayed.assign(bytes, bytes + length);
            return true;
        }
        const bool sent = m_udp.Send(bytes, int32_t(length));
        if (!m_delayed.empty()) {
            m_udp.Send(m_delayed.data(), int32_t(m_delayed.size()));
            m_delayed.clear();
        }
        return sent;
    }

private:
    UDPEndpoint& m_udp;
    uint64_t m_count = 0;
    Datagram m_delayed;
};

TEST(HMEEndpoint, AThousandPacketsCrossALossyReorderingLoopbackInOrder)
{
    CXTestClock clock;
    clock.Install();
    UDPSocket socketA, socketB;
    socketA.Bind(0);
    socketB.Bind(0);
    ASSERT_TRUE(socketA.IsOpen() && socketB.IsOpen());
    UDPEndpoint aToB, bToA;
    aToB.SetRemote(&socketA, Zel::String("127.0.0.1"), uint16_t(socketB.GetBoundPort()), false);
    bToA.SetRemote(&socketB, Zel::String("127.0.0.1"), uint16_t(socketA.GetBoundPort()), false);
    Lossy a(aToB), b(bToA);
    a.Attach(&aToB);
    b.Attach(&bToA);
    std::vector<std::string> sent;
    for (int i = 0; i < 1000; ++i) {
        sent.push_back("packet " + std::to_string(i));
        ASSERT_TRUE(a.SendText(sent.back()));
    }
    for (int step = 0; step < 20000 && b.received.size() < sent.size(); ++step) {
        a.Tick();
        while (socketB.Poll()) {
        }
        b.Tick();
        while (socketA.Poll()) {
        }
        clock.AdvanceMillis(250);
    }
    EXPECT_TRUE(a.IsAttached());
    EXPECT_EQ(b.received, sent);
}

} // namespace
