#include "net/UDPSocket.h"

#include "net/UDPEndpoint.h"
#include "net/UDPTrafficStats.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

UDPSocket::UDPSocket() = default;

UDPSocket::~UDPSocket()
{
    Close();
}

void UDPSocket::Bind(uint16_t port)
{
    CloseSocket();
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket < 0)
        return;
    const int one = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(socket);
        return;
    }
    const int size = kBufferBytes;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(socket);
        return;
    }
    // The port the system chose for port 0, so that a reopen binds it again.
    socklen_t length = sizeof local;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        port = ntohs(local.sin_port);
    m_socket = socket;
    m_boundPort = port;
}

bool UDPSocket::Poll()
{
    if (m_socket == -1 && m_boundPort != -1)
        Bind(uint16_t(m_boundPort));
    bool took = false;
    for (int32_t i = 0; i < kDatagramsPerPoll; ++i) {
        took = ReceiveOne();
        if (!took)
            break;
    }
    return took;
}

bool UDPSocket::ReceiveOne()
{
    if (m_socket == -1)
        return false;
    if (m_buffer.empty())
        m_buffer.resize(kMaxDatagram);
    sockaddr_in sender;
    socklen_t length = sizeof sender;
    ssize_t got;
    do {
        length = sizeof sender;
        got = ::recvfrom(m_socket, m_buffer.data(), m_buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;

    UDPEndpoint* found = FindSender(sender.sin_port, sender.sin_addr.s_addr);
    if (!found && m_newSender) {
        found = m_newSender(m_newSenderData, CXSocketAddress::FromNative(sender), m_endpoints);
    }
    if (found) {
        found->Deliver(m_buffer.data(), int32_t(got));
        UDPTrafficStats::packetsReceived += 1;
        UDPTrafficStats::bytes += int32_t(got);
    }
    return true;
}

UDPEndpoint* UDPSocket::FindSender(uint16_t port, uint32_t address) const
{
    const PtrBlockList::Block* first = m_endpoints.First();
    if (!first)
        return nullptr;
    const PtrBlockList::Block* block = first;
    do {
        for (uint32_t i = 0; i < block->count; ++i) {
            auto* endpoint = static_cast<UDPEndpoint*>(block->items[i]);
            const CXSocketAddress& candidate = endpoint->GetAddress();
            if (candidate.port == port && candidate.address == address)
                return endpoint;
        }
        block = block->next;
    } while (block != first);
    return nullptr;
}

void UDPSocket::Close()
{
    CloseSocket();
    // Endpoints must not keep pointing at a list that is gone.
    m_endpoints.ForEach([](void* item) { static_cast<UDPEndpoint*>(item)->m_socket = nullptr; });
    while (const PtrBlockList::Block* block = m_endpoints.First())
        m_endpoints.Remove(block->items[0]);
}

void UDPSocket::CloseSocket()
{
    if (m_socket != -1) {
        ::close(m_socket);
        m_socket = -1;
    }
}

void UDPSocket::SetNewSenderCallback(NewSenderCallback callback, void* userData)
{
    m_newSender = callback;
    m_newSenderData = userData;
}

void UDPSocket::Add(UDPEndpoint* endpoint)
{
    m_endpoints.Append(endpoint);
}

void UDPSocket::Remove(UDPEndpoint* endpoint)
{
    m_endpoints.Remove(endpoint);
}

int64_t UDPSocket::SendTo(const CXSocketAddress& address, const void* bytes, int32_t length)
{
    if (m_socket == -1)
        return -1;
    const sockaddr_in native = address.ToNative();
    ssize_t sent;
    do {
        sent = ::sendto(m_socket, bytes, size_t(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&native),
                        sizeof native);
    } while (sent < 0 && errno == EINTR);
    return sent;
}
