#include "net/CXStreamTCP.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr uint64_t kLargestTransfer = 0x80000000ull;
// How long Close waits for calls on other threads to leave the socket.
constexpr int kCloseWaitMillis = 5000;

sockaddr_in MakeNative(uint32_t hostOrderAddress, uint16_t port)
{
    sockaddr_in native;
    std::memset(&native, 0, sizeof native);
    native.sin_family = AF_INET;
    native.sin_port = htons(port);
    native.sin_addr.s_addr = htonl(hostOrderAddress);
    return native;
}

bool SetBlocking(int socket, bool blocking)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    return fcntl(socket, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// Waits for a non-blocking connect to finish; true when it did so without error.
bool WaitForConnect(int socket, int32_t timeoutMs)
{
    const int64_t deadline = int64_t(timeoutMs);
    pollfd entry{socket, POLLOUT, 0};
    int result;
    do {
        result = ::poll(&entry, 1, int(deadline));
    } while (result < 0 && errno == EINTR);
    if (result <= 0)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return false;
    return (entry.revents & POLLOUT) != 0;
}

} // namespace

CXStreamTCP::CXStreamTCP() : CXStream(CXStreamCanRead | CXStreamCanWrite) {}

CXStreamTCP::CXStreamTCP(int socket, const CXSocketAddress& local, const CXSocketAddress& remote)
    : CXStream(CXStreamCanRead | CXStreamCanWrite | CXStreamOpen), m_local(local), m_remote(remote), m_socket(socket)
{
}

CXStreamTCP::~CXStreamTCP()
{
    Close();
}

void CXStreamTCP::SetFlags(uint32_t value, uint32_t mask)
{
    if (mask & CXStreamTCPState) {
        // Two read-modify-writes, each whole: Close may clear the state from another thread meanwhile.
        m_flags.fetch_and(~(CXStreamTCPState & ~value));
        m_flags.fetch_or(value & CXStreamTCPState);
    }
}

CXStreamTCP::Use::Use(const CXStreamTCP& stream) : m_stream(stream)
{
    // Counted in before the number is read: Close either sees the count or
    // has already taken the number away.
    m_stream.m_calls.fetch_add(1, std::memory_order_seq_cst);
    m_socket = m_stream.m_socket.load(std::memory_order_seq_cst);
}

CXStreamTCP::Use::~Use()
{
    m_stream.m_calls.fetch_sub(1, std::memory_order_release);
}

bool CXStreamTCP::HasWaitingInput() const
{
    const Use use(*this);
    const int socket = use.Socket();
    if (socket == -1)
        return false;
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

CXResult CXStreamTCP::Close()
{
    const int socket = m_socket.exchange(-1, std::memory_order_seq_cst);
    if (socket == -1)
        return -1;
    // Shutting both directions is what wakes an accept, a read or a write
    // blocked on another thread; closing the descriptor alone would not. The
    // peer still gets everything written before the end of the stream.
    ::shutdown(socket, SHUT_RDWR);
    // The number is given back only once no call can still be using it; the
    // shut-down socket makes every call return at once.
    // (The system's steady clock, not the kernel clock: this is no timed
    // rule but a bound on another thread's return, which a test clock must
    // not cut short.)
    // A call counted in after the number was taken finds none and leaves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMillis);
    while (m_calls.load(std::memory_order_acquire) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Better a descriptor kept than one closed under a call.
            m_listening = false;
            m_flags.fetch_and(~(CXStreamOpen | CXStreamTCPState));
            return CXResultWrongState;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const int result = ::close(socket);
    m_listening = false;
    m_flags.fetch_and(~(CXStreamOpen | CXStreamTCPState));
    return result;
}

void CXStreamTCP::Connect(const CXSocketAddress& address, int32_t timeoutMs)
{
    Close();
    ClearError();
    m_remote = address;

    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        SetError(CXResultEndOfData);
        return;
    }
    auto fail = [&] {
        ::close(socket);
        SetError(CXResultEndOfData);
    };

    sockaddr_in local = MakeNative(INADDR_ANY, 0);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return fail();
    if (timeoutMs >= 0 && !SetBlocking(socket, false))
        return fail();

    const sockaddr_in remote = address.ToNative();
    int result;
    do {
        result = ::connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    } while (result != 0 && errno == EINTR && timeoutMs < 0);
    if (result != 0) {
        if (errno != EINPROGRESS || timeoutMs <= 0)
            return fail();
        if (!WaitForConnect(socket, timeoutMs))
            return fail();
    }
    if (timeoutMs >= 0 && !SetBlocking(socket, true))
        return fail();

    socklen_t length = sizeof local;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        m_local = CXSocketAddress::FromNative(local);
    m_socket.store(socket, std::memory_order_release);
    m_listening = false;
    m_flags.fetch_and(~CXStreamTCPState);
    m_flags.fetch_or(CXStreamOpen);
}

void CXStreamTCP::Listen(uint16_t port, bool loopbackOnly, int backlog)
{
    Close();
    ClearError();
    sockaddr_in local = MakeNative(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY, port);
    m_local = CXSocketAddress::FromNative(local);

    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return;
    const int one = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof local;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(socket, backlog) != 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(socket);
        return;
    }
    m_local = CXSocketAddress::FromNative(local);
    m_listening = true;
    m_socket.store(socket, std::memory_order_release);
}

CXResult CXStreamTCP::GetLocalAddress(CXSocketAddress& address) const
{
    if (!HasSocket()) {
        address = CXSocketAddress{};
        return CXResultWrongState;
    }
    sockaddr_in native = m_local.ToNative();
    native.sin_family = AF_INET;
    if (native.sin_addr.s_addr == htonl(INADDR_ANY))
        native.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address = CXSocketAddress::FromNative(native);
    return CXResultOK;
}

std::unique_ptr<CXStreamTCP> CXStreamTCP::Accept()
{
    const Use use(*this);
    const int listener = use.Socket();
    if (listener == -1)
        return nullptr;
    sockaddr_in peer;
    socklen_t length = sizeof peer;
    int accepted;
    do {
        length = sizeof peer;
        accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR && HasSocket());
    if (accepted < 0)
        return nullptr;
    m_remote = CXSocketAddress::FromNative(peer);
    return std::unique_ptr<CXStreamTCP>(new CXStreamTCP(accepted, m_local, m_remote));
}

std::unique_ptr<CXStreamTCP> CXStreamTCP::AcceptQueued()
{
    {
        const Use use(*this);
        const int listener = use.Socket();
        if (listener == -1)
            return nullptr;
        // Only the accepting thread takes from the backlog, and a queued
        // connection stays queued until taken, so the accept below cannot block.
        pollfd ready{listener, POLLIN, 0};
        int woken;
        do {
            woken = ::poll(&ready, 1, 0);
        } while (woken < 0 && errno == EINTR);
        if (woken != 1 || !(ready.revents & POLLIN))
            return nullptr;
    }
    return Accept();
}

CXResult CXStreamTCP::SetNoDelay(bool on)
{
    const Use use(*this);
    const int socket = use.Socket();
    if (socket == -1)
        return CXResultWrongState;
    const int value = on ? 1 : 0;
    if (::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0)
        return CXResultFailed;
    return CXResultOK;
}

bool CXStreamTCP::IsNoDelay() const
{
    const Use use(*this);
    const int socket = use.Socket();
    int value = 0;
    socklen_t length = sizeof value;
    return socket != -1 && ::getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
}

CXResult CXStreamTCP::SetTimeout(int option, int32_t ms)
{
    const Use use(*this);
    const int socket = use.Socket();
    if (socket == -1)
        return CXResultNotAvailable;
    if (ms < 0)
        ms = 0;
    timeval value{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
    return CXResultOK;
}

CXResult CXStreamTCP::SetReceiveTimeout(int32_t ms)
{
    return SetTimeout(SO_RCVTIMEO, ms);
}

CXResult CXStreamTCP::SetSendTimeout(int32_t ms)
{
    return SetTimeout(SO_SNDTIMEO, ms);
}

bool CXStreamTCP::CheckTransfer(uint64_t n)
{
    if (!HasSocket()) {
        SetError(CXResultNotAvailable);
        return false;
    }
    if (n >= kLargestTransfer) {
        SetError(CXResultLimitExceeded);
        return false;
    }
    return !HasFailed();
}

uint64_t CXStreamTCP::ReadRaw(void* buffer, uint64_t n)
{
    if (!CheckTransfer(n))
        return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    const Use use(*this);
    const int socket = use.Socket();
    while (done < n) {
        if (socket == -1 || !HasSocket())
            break;
        const uint64_t ask = n - done < kMaxReceive ? n - done : kMaxReceive;
        const ssize_t got = ::recv(socket, bytes + done, size_t(ask), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += uint64_t(got);
        if (m_flags & CXStreamTCPState)
            return uint64_t(got);
    }
    if (done == n)
        return n;
    SetError(CXResultEndOfData);
    return done;
}

uint64_t CXStreamTCP::WriteRaw(const void* bytes, uint64_t n)
{
    if (!CheckTransfer(n))
        return 0;
    const auto* data = static_cast<const uint8_t*>(bytes);
    uint64_t done = 0;
    const Use use(*this);
    const int socket = use.Socket();
    while (done < n) {
        if (socket == -1 || !HasSocket()) {
            SetError(CXResultEndOfData);
            break;
        }
        // No SIGPIPE for a peer that went away: the status reports it.
        const ssize_t sent = ::send(socket, data + done, size_t(n - done), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            SetError(CXResultEndOfData);
            break;
        }
        done += uint64_t(sent);
    }
    return done;
}
