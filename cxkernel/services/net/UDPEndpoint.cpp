#include "net/UDPEndpoint.h"

#include "net/UDPEndpointDNSResolverThread.h"
#include "net/UDPSocket.h"
#include "net/UDPTrafficStats.h"

UDPEndpoint::UDPEndpoint() = default;

UDPEndpoint::~UDPEndpoint()
{
    Reset();
}

void UDPEndpoint::SetRemote(UDPSocket* socket, const Zel::String& host, uint16_t port, bool noWait)
{
    Detach();
    if (!m_resolver)
        m_resolver = std::make_unique<UDPEndpointDNSResolverThread>(host, port);
    if (!noWait)
        m_resolver->WaitUntilEnded();
    CXSocketAddress address;
    if (!m_resolver->GetResult(host, port, address))
        return;
    m_address = address;
    m_resolver.reset();
    if (socket) {
        m_socket = socket;
        socket->Add(this);
    }
}

void UDPEndpoint::SetReceiveCallback(ReceiveCallback callback, void* userData)
{
    m_callback = callback;
    m_userData = userData;
}

bool UDPEndpoint::Send(const void* bytes, int32_t length)
{
    if (!m_socket || !bytes || length < 0)
        return false;
    const int64_t sent = m_socket->SendTo(m_address, bytes, length);
    // A failed send moved no bytes.
    if (sent > 0)
        UDPTrafficStats::bytes += int32_t(sent);
    UDPTrafficStats::packetsSent += 1;
    return sent == length;
}

void UDPEndpoint::Detach()
{
    if (m_socket) {
        m_socket->Remove(this);
        m_socket = nullptr;
    }
}

void UDPEndpoint::Reset()
{
    if (m_resolver) {
        m_resolver->StopAndWait();
        m_resolver.reset();
    }
    Detach();
}

void UDPEndpoint::Deliver(const uint8_t* bytes, int32_t length)
{
    if (m_callback)
        m_callback(m_userData, bytes, length);
}
