#pragma once

#include "net/CXSocketAddress.h"
#include "streams/CXStream.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A kernel stream over one IPv4 TCP socket: an outgoing connection with a
// connect time-out, a listening socket, or a connection the listener accepted.
// The stream has no window: every transfer is a raw one. Once the status is
// not 0, transfers do nothing until the next Connect.
//
// Flags: 0x100 connected; 0x400 partial reads (a read returns after the first
// receive that delivers data). A new stream has the flags 3.
//
// One thread uses a stream at a time, except that Close from another thread
// ends a blocking Accept, read or write: it shuts the socket down at once and
// closes the descriptor once no call is inside it, so that a number the
// system hands out again is never used by a call meant for this one.
class CXStreamTCP : public CXStream
{
public:
    static constexpr uint64_t kMaxReceive = 1048576;

    CXStreamTCP();
    ~CXStreamTCP() override;

    uint64_t GetSize() override { return 0; }
    // Only 0x400 can change.
    void SetFlags(uint32_t value, uint32_t mask) override;
    bool SetOption(uint32_t, int32_t) override { return false; }
    // -1 without a socket, else the result of closing it.
    CXResult Close() override;
    CXResult Flush() override { return CXResultOK; }

    // Closes any socket, clears the status and connects, waiting at most the
    // time-out (ms). A time-out of 0 fails unless the connection is made at
    // once; a negative one waits as long as the system does. Failure leaves
    // no socket and status -3.
    void Connect(const CXSocketAddress& address, int32_t timeoutMs);
    static constexpr int kDefaultBacklog = 10;

    // Closes any socket and listens with the backlog (10 unless asked) on the
    // port (0: any free port), on 127.0.0.1 only or on every interface. A
    // failure leaves no socket; GetLocalAddress then reports -11.
    void Listen(uint16_t port, bool loopbackOnly, int backlog = kDefaultBacklog);
    // TCP_NODELAY: small writes go out at once instead of waiting for the
    // acknowledgement of the last one. -11 without a socket.
    CXResult SetNoDelay(bool on);
    // Whether TCP_NODELAY is on; false without a socket.
    bool IsNoDelay() const;
    // The local address (127.0.0.1 in place of the any address) in the
    // record's network-order layout; -11 and all zero without a socket.
    CXResult GetLocalAddress(CXSocketAddress& address) const;
    const CXSocketAddress& GetRemoteAddress() const { return m_remote; }
    // Blocks for the next connection; null without a socket or when the
    // accept fails (as it does once another thread closes the listener).
    std::unique_ptr<CXStreamTCP> Accept();
    // A connection already waiting in the listen backlog, without blocking;
    // null when none waits (or without a socket). Lets a wake take in a
    // whole burst before the backlog fills.
    std::unique_ptr<CXStreamTCP> AcceptQueued();

    // SO_RCVTIMEO / SO_SNDTIMEO; negative values mean no time-out.
    CXResult SetReceiveTimeout(int32_t ms);
    CXResult SetSendTimeout(int32_t ms);

    bool HasSocket() const { return m_socket.load(std::memory_order_acquire) != -1; }
    // Whether a read would return at once: bytes are waiting, or the peer
    // ended or broke the connection. Never blocks; false without a socket.
    // A connection kept for another request must not have any.
    bool HasWaitingInput() const;

protected:
    uint64_t WriteRaw(const void* bytes, uint64_t n) override;
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    int64_t SeekRaw(int64_t) override
    {
        SetError(CXResultNotHandled);
        return 0;
    }

private:
    CXStreamTCP(int socket, const CXSocketAddress& local, const CXSocketAddress& remote);
    bool CheckTransfer(uint64_t n);
    CXResult SetTimeout(int option, int32_t ms);

    // A call on the socket: counted in for as long as it may use the number.
    class Use
    {
    public:
        explicit Use(const CXStreamTCP& stream);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        int Socket() const { return m_socket; }

    private:
        const CXStreamTCP& m_stream;
        int m_socket;
    };

    CXSocketAddress m_local{};
    CXSocketAddress m_remote{};
    std::atomic<int> m_socket{-1};
    mutable std::atomic<int> m_calls{0};
    bool m_listening = false;
};
