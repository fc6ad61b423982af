#pragma once

#include "net/CXSocketAddress.h"
#include "memory/PtrBlockList.h"

#include <cstdint>
#include <vector>

class UDPEndpoint;

// A non-blocking IPv4 UDP socket shared by several remote endpoints. Poll
// takes at most 32 waiting datagrams and gives each to the endpoint whose
// address sent it. No lock: one thread uses a socket and its endpoints.
class UDPSocket
{
public:
    static constexpr int32_t kMaxDatagram = 100000;
    static constexpr int32_t kDatagramsPerPoll = 32;
    static constexpr int32_t kBufferBytes = 262144;

    // Asked for an endpoint when a datagram comes from an address no attached
    // endpoint has; null drops the datagram.
    using NewSenderCallback = UDPEndpoint* (*)(void* userData, const CXSocketAddress& sender, PtrBlockList& endpoints);

    UDPSocket();
    ~UDPSocket();
    UDPSocket(const UDPSocket&) = delete;
    UDPSocket& operator=(const UDPSocket&) = delete;

    // Opens the socket on the port of every local address (0: any free port,
    // kept for later reopening); closed on failure.
    void Bind(uint16_t port);
    // Reopens a socket closed after a bind, then receives; true when the last
    // receive took a datagram.
    bool Poll();
    // Closes the socket and detaches every endpoint.
    void Close();
    void CloseSocket();
    void SetNewSenderCallback(NewSenderCallback callback, void* userData);

    bool IsOpen() const { return m_socket != -1; }
    // The port bound last, -1 when never bound.
    int32_t GetBoundPort() const { return m_boundPort; }
    // The attached endpoints (UDPEndpoint pointers), in the order they joined.
    const PtrBlockList& Endpoints() const { return m_endpoints; }

private:
    friend class UDPEndpoint;
    bool ReceiveOne();
    void Add(UDPEndpoint* endpoint);
    void Remove(UDPEndpoint* endpoint);
    int64_t SendTo(const CXSocketAddress& address, const void* bytes, int32_t length);

    UDPEndpoint* FindSender(uint16_t port, uint32_t address) const;

    PtrBlockList m_endpoints;
    int m_socket = -1;
    NewSenderCallback m_newSender = nullptr;
    void* m_newSenderData = nullptr;
    int32_t m_boundPort = -1;
    std::vector<uint8_t> m_buffer;
};
