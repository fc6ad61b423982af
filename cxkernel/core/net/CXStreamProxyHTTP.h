#pragma once

#include "net/CXStreamTCP.h"

#include <cstdint>

// A TCP stream tunnelled through an HTTP proxy with CONNECT; the TLS stream
// then runs through the tunnel.
class CXStreamProxyHTTP : public CXStreamTCP
{
public:
    // The longest reply header the tunnel set-up reads.
    static constexpr uint32_t kMaxReplyHeader = 16384;

    // Connects to the proxy (10 s at most) and asks for a tunnel to host:port.
    // The stream is open afterwards only when the proxy answered with a 2xx
    // status and the reply header ended; otherwise it is closed with an error
    // recorded (-5 for a host with CR or LF in it, -10 for a refusal or a
    // malformed reply, the transfer's error when the reply stopped short).
    void Connect(const char* host, uint16_t port, const CXSocketAddress& proxy);

    using CXStreamTCP::Connect;
};
