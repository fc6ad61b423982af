#pragma once

#include "net/CXSocketAddress.h"
#include "text/ZelString.h"

#include <cstdint>
#include <memory>

class UDPSocket;
class UDPEndpointDNSResolverThread;

// One remote peer of a UDPSocket. It is detached until its host name has
// been resolved, then attached to exactly one socket, which hands it the
// datagrams that come from its address.
class UDPEndpoint
{
public:
    using ReceiveCallback = void (*)(void* userData, const uint8_t* bytes, int32_t length);

    UDPEndpoint();
    ~UDPEndpoint();
    UDPEndpoint(const UDPEndpoint&) = delete;
    UDPEndpoint& operator=(const UDPEndpoint&) = delete;

    // Leaves the current socket and resolves the host; once resolved (at once
    // unless no-wait, else on a later call with the same host and port) the
    // endpoint takes the address and joins the socket.
    void SetRemote(UDPSocket* socket, const Zel::String& host, uint16_t port, bool noWait);
    void SetReceiveCallback(ReceiveCallback callback, void* userData);
    // True when the whole datagram was sent; false when detached.
    bool Send(const void* bytes, int32_t length);
    // Leaves its socket.
    void Detach();
    // Stops and deletes the resolver, then leaves the socket.
    void Reset();

    bool IsAttached() const { return m_socket != nullptr; }
    const CXSocketAddress& GetAddress() const { return m_address; }

private:
    friend class UDPSocket;
    void Deliver(const uint8_t* bytes, int32_t length);

    std::unique_ptr<UDPEndpointDNSResolverThread> m_resolver;
    CXSocketAddress m_address{};
    ReceiveCallback m_callback = nullptr;
    void* m_userData = nullptr;
    UDPSocket* m_socket = nullptr;
};
