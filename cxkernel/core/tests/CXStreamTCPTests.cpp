/*
 * Exercises CXStreamTCP over real loopback sockets: a stream without a socket, listening,
 * connecting, accepting, full and partial reads, time-outs, and closes made while another thread
 * is blocked in a call. Tests that need two connected ends build a Pair, whose Open() must succeed
 * before either end is used, then act on one end and check the other. Listeners ask for port 0 and
 * read the chosen port back, so they depend on no fixed port. Outcomes are judged by returned
 * counts, the recorded error and the stream's flags together.
 */
#include "net/CXSocketAddress.h"
#include "net/CXStreamTCP.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

CXSocketAddress Loopback(uint16_t port)
{
    CXSocketAddress address;
    address.FromText("127.0.0.1", port);
    return address;
}

// A listener on 127.0.0.1 and a connected pair of streams through it.
struct Pair
{
    CXStreamTCP listener;
    CXStreamTCP client;
    std::unique_ptr<CXStreamTCP> server;

    // Connects before accepting, on one thread. That works because the system completes the
    // handshake for a listening socket by itself and queues the connection until Accept() fetches
    // it. The listener must be bound first, since its port is known only afterwards.
    bool Open()
    {
        listener.Listen(0, true);
        CXSocketAddress local;
        if (listener.GetLocalAddress(local) != CXResultOK)
            return false;
        client.Connect(Loopback(local.Port()), 5000);
        server = listener.Accept();
        return server && client.IsOpen() && !client.HasFailed();
    }
};

// The bytes repeat every 256 positions from i * 7 alone, so the second term adds one more every
// 2048 bytes. Index 256 gives 0 again, but index 2048 gives 1, which lets a comparison notice
// blocks that arrive shifted or swapped.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 7 + (i >> 11));
    return bytes;
}

TEST(CXStreamTCP, NewStreamAndStreamWithoutSocket)
{
    CXStreamTCP stream;
    EXPECT_EQ(stream.GetFlags(), 3u);
    EXPECT_EQ(stream.Close(), -1);
    EXPECT_EQ(stream.GetFlags(), 3u);
    CXSocketAddress address;
    // Filled in beforehand, so that IsSet() turning false proves the failing GetLocalAddress()
    // cleared it.
    address.FromText("1.2.3.4", 5);
    EXPECT_EQ(stream.GetLocalAddress(address), CXResultWrongState);
    EXPECT_FALSE(address.IsSet());
    EXPECT_EQ(stream.SetReceiveTimeout(10), CXResultNotAvailable);
    EXPECT_EQ(stream.Accept(), nullptr);

    uint8_t byte = 0;
    EXPECT_EQ(stream.ReadBytes(&byte, 1), 0u);
    EXPECT_EQ(stream.GetError(), CXResultNotAvailable);
}

TEST(CXStreamTCP, ListenOnAnyPortReportsLoopbackAndThePortChosen)
{
    for (const bool loopbackOnly : {true, false}) {
        CXStreamTCP listener;
        listener.Listen(0, loopbackOnly);
        CXSocketAddress local;
        ASSERT_EQ(listener.GetLocalAddress(local), CXResultOK);
        EXPECT_EQ(local.family, 2);
        EXPECT_STREQ(local.ToText().Text(), "127.0.0.1");
        EXPECT_NE(local.Port(), 0);
        // Only the partial-read flag changes.
        listener.SetFlags(0xFFFFFFFF, 0xFFFFFFFF);
        EXPECT_EQ(listener.GetFlags(), 3u | CXStreamTCPState);
    }
}

TEST(CXStreamTCP, ConnectFailures)
{
    // A port nobody listens on: listen once to learn a free one, then close it.
    uint16_t port;
    {
        CXStreamTCP probe;
        probe.Listen(0, true);
        CXSocketAddress local;
        ASSERT_EQ(probe.GetLocalAddress(local), CXResultOK);
        port = local.Port();
    }
    // Zero, positive and negative time-outs must all end quickly with the same error. The one
    // second bound lies below the 2000 ms time-out, so a connect that sat out its time-out instead
    // of noticing the refusal would fail here.
    for (const int32_t timeout : {0, 2000, -1}) {
        CXStreamTCP stream;
        const auto start = std::chrono::steady_clock::now();
        stream.Connect(Loopback(port), timeout);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << timeout;
        EXPECT_EQ(stream.GetError(), CXResultEndOfData) << timeout;
        EXPECT_FALSE(stream.HasSocket()) << timeout;
        EXPECT_FALSE(stream.IsOpen()) << timeout;
    }

    // A listener that is there.
    CXStreamTCP listener;
    listener.Listen(0, true);
    CXSocketAddress local;
    listener.GetLocalAddress(local);
    CXStreamTCP stream;
    stream.Connect(local, 1000);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetError(), CXResultOK);
    // A reconnect clears the recorded error and the partial flag.
    stream.SetFlags(CXStreamTCPState, CXStreamTCPState);
    stream.SetError(CXResultBadFormat);
    // The stream is still open from the first connect, so this also covers replacing a live
    // connection, with a negative time-out.
    stream.Connect(local, -1);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetError(), CXResultOK);
    EXPECT_EQ(stream.GetFlags() & CXStreamTCPState, 0u);
}

TEST(CXStreamTCP, AcceptedStreamCarriesTheAddresses)
{
    Pair pair;
    ASSERT_TRUE(pair.Open());
    EXPECT_TRUE(pair.server->GetFlags() & CXStreamOpen);
    CXSocketAddress clientLocal;
    ASSERT_EQ(pair.client.GetLocalAddress(clientLocal), CXResultOK);
    // The client's port was picked by the system, so matching it shows that the accepted stream
    // belongs to this very client. Its own local port is the listener's, as accepted TCP sockets
    // share that port.
    EXPECT_EQ(pair.server->GetRemoteAddress().Port(), clientLocal.Port());
    CXSocketAddress serverLocal;
    ASSERT_EQ(pair.server->GetLocalAddress(serverLocal), CXResultOK);
    CXSocketAddress listenerLocal;
    pair.listener.GetLocalAddress(listenerLocal);
    EXPECT_EQ(serverLocal.Port(), listenerLocal.Port());
}

TEST(CXStreamTCP, FullReadsWaitForEverythingPartialReadsForOneReceive)
{
    Pair pair;
    ASSERT_TRUE(pair.Open());
    const size_t size = 3 * 1048576;
    const std::vector<uint8_t> sent = Pattern(size);
    // The writes need their own thread: 6 MiB in total can exceed what the socket buffers hold,
    // and Write() would then block until this thread reads. The vector and the pair are captured
    // by reference, so the writer has to be joined before they go away.
    std::thread writer([&] {
        pair.client.Write(sent.data(), sent.size());
        pair.client.Write(sent.data(), sent.size());
    });

    std::vector<uint8_t> received(size);
    EXPECT_EQ(pair.server->ReadBytes(received.data(), size), size);
    EXPECT_EQ(received, sent);

    // The full read took exactly the first copy, so the partial reads start at the first byte of
    // the second. Each may now return less than asked for, hence the running total as offset.
    pair.server->SetFlags(CXStreamTCPState, CXStreamTCPState);
    size_t total = 0;
    while (total < size && !pair.server->HasFailed()) {
        const uint64_t got = pair.server->ReadBytes(received.data() + total, size - total);
        ASSERT_GT(got, 0u);
        EXPECT_LE(got, CXStreamTCP::kMaxReceive);
        total += got;
    }
    writer.join();
    EXPECT_EQ(total, size);
    EXPECT_EQ(received, sent);
    EXPECT_EQ(pair.client.GetError(), CXResultOK);
}

TEST(CXStreamTCP, WaitingInputIsSeenWithoutBlocking)
{
    CXStreamTCP none;
    EXPECT_FALSE(none.HasWaitingInput());
    Pair pair;
    ASSERT_TRUE(pair.Open());
    EXPECT_FALSE(pair.client.HasWaitingInput());
    // Polls because data and closes reach the other end with a delay, even on loopback. It gives
    // up after five seconds, and the last call decides the result.
    const auto waitFor = [&](bool wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pair.client.HasWaitingInput() != wanted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return pair.client.HasWaitingInput() == wanted;
    };
    pair.server->Write("abc", 3);
    EXPECT_TRUE(waitFor(true));
    char bytes[3];
    ASSERT_EQ(pair.client.ReadBytes(bytes, 3), 3u);
    EXPECT_FALSE(pair.client.HasWaitingInput());
    // The peer's end is input too: a read would return at once.
    pair.server->Close();
    EXPECT_TRUE(waitFor(true));
}

TEST(CXStreamTCP, PeerCloseEndsAReadShortAndStops)
{
    Pair pair;
    ASSERT_TRUE(pair.Open());
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    pair.client.Write(bytes, sizeof bytes);
    EXPECT_EQ(pair.client.Close(), 0);
    EXPECT_FALSE(pair.client.IsOpen());

    uint8_t buffer[16] = {};
    // Bytes sent before the close are still delivered: 5 of the 16 requested arrive, and the short
    // count comes with end of data. After that the stream transfers nothing in either direction.
    EXPECT_EQ(pair.server->ReadBytes(buffer, sizeof buffer), 5u);
    EXPECT_EQ(buffer[4], 5);
    EXPECT_EQ(pair.server->GetError(), CXResultEndOfData);
    EXPECT_EQ(pair.server->ReadBytes(buffer, 1), 0u);
    EXPECT_EQ(pair.server->Write(bytes, 1), 0u);
}

TEST(CXStreamTCP, TransferLimitsAndTimeouts)
{
    Pair pair;
    ASSERT_TRUE(pair.Open());
    uint8_t byte = 0;
    // Refused before anything touches the buffer (reached through a volatile
    // pointer so that the compiler does not weigh the length against the byte).
    uint8_t* volatile small = &byte;
    // 0x80000000 is 2^31, one more than a signed 32-bit length can hold.
    EXPECT_EQ(pair.server->ReadBytes(small, 0x80000000ull), 0u);
    EXPECT_EQ(pair.server->GetError(), CXResultLimitExceeded);

    // A negative time-out is no time-out; a short one ends a read with -3.
    EXPECT_EQ(pair.client.SetReceiveTimeout(-5), CXResultOK);
    EXPECT_EQ(pair.client.SetSendTimeout(1000), CXResultOK);
    EXPECT_EQ(pair.client.SetReceiveTimeout(100), CXResultOK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pair.client.ReadBytes(&byte, 1), 0u);
    EXPECT_EQ(pair.client.GetError(), CXResultEndOfData);
    // The 10 ms of slack below the 100 ms time-out lets a slightly early wake-up pass.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
}

TEST(CXStreamTCP, WritingToAPeerThatWentAwayFailsWithoutASignal)
{
    Pair pair;
    ASSERT_TRUE(pair.Open());
    pair.server.reset();
    const std::vector<uint8_t> bytes = Pattern(1048576);
    // The first writes may still succeed, because the system buffers them before it learns that
    // the peer is gone. Up to 8 MiB is offered so that the failure has time to show. A SIGPIPE
    // left at its default action would end the whole test process here.
    for (int i = 0; i < 8 && !pair.client.HasFailed(); ++i)
        pair.client.Write(bytes.data(), bytes.size());
    EXPECT_EQ(pair.client.GetError(), CXResultEndOfData);
}

TEST(CXStreamTCP, CloseFromAnotherThreadEndsABlockedAccept)
{
    CXStreamTCP listener;
    listener.Listen(0, true);
    ASSERT_TRUE(listener.HasSocket());
    std::unique_ptr<CXStreamTCP> accepted;
    bool returned = false;
    std::thread acceptor([&] {
        accepted = listener.Accept();
        returned = true;
    });
    // Give the accept a moment to block; the close must end it either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(listener.Close(), 0);
    acceptor.join();
    // A plain bool is enough, since it is read only after join(), which orders the acceptor's
    // writes before this line.
    EXPECT_TRUE(returned);
    EXPECT_EQ(accepted, nullptr);
}

} // namespace

namespace {

TEST(CXStreamTCP, CloseFromAnotherThreadEndsABlockedRead)
{
    Pair pair;
    ASSERT_TRUE(pair.Open());
    auto reader = std::async(std::launch::async, [&] {
        uint8_t byte = 0;
        return pair.server->ReadBytes(&byte, 1);
    });
    // Whether the read has blocked yet or not, the close must end it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pair.server->Close(), 0);
    const bool ended = reader.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The future comes from std::async, so get() and its destructor both wait for the reader.
    // Without this way out, a read that stayed blocked would hang the test instead of failing it.
    if (!ended)
        pair.client.Close(); // free the reader, so that the test can end
    EXPECT_TRUE(ended) << "the read stayed blocked after the close";
    EXPECT_EQ(reader.get(), 0u);
    // The peer sees the end of the stream.
    uint8_t byte = 0;
    EXPECT_EQ(pair.client.ReadBytes(&byte, 1), 0u);
}

// Closing a listener while its accept runs on another thread, many times over:
// the descriptor is closed only once the accept has left it (a thread checker
// sees the close ordered after the accept).
TEST(CXStreamTCP, ListenersClosedDuringAnAcceptNeverHandTheirNumberOn)
{
    for (int round = 0; round < 50; ++round) {
        CXStreamTCP listener;
        listener.Listen(0, true);
        ASSERT_TRUE(listener.HasSocket());
        std::atomic<bool> started{false};
        std::thread acceptor([&] {
            // Set before the call, not inside it, so the close may come before Accept() is entered
            // or while it runs. Accept() must return null in both cases, and the repeated rounds
            // give both orders a chance to occur.
            started = true;
            EXPECT_EQ(listener.Accept(), nullptr);
        });
        while (!started) {
        }
        EXPECT_EQ(listener.Close(), 0);
        acceptor.join();
    }
}

} // namespace
