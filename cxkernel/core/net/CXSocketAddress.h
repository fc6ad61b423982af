#pragma once

#include "text/CXString.h"

#include <cstdint>

struct sockaddr_in;

// An IPv4 socket address in the 16-byte sockaddr_in layout: family (2 when
// set, 0 when not), port and address in network byte order, 8 zero bytes.
struct CXSocketAddress
{
    uint16_t family = 0;
    uint16_t port = 0;    // network order
    uint32_t address = 0; // network order: the first dotted number in the first byte
    uint8_t zero[8] = {};

    // The address word as the caller has it (network order), the port from
    // host order.
    void Init(uint32_t networkAddress, uint16_t hostPort);
    // "a.b.c.d": missing numbers count as 0 and each number keeps its low
    // byte; a null or empty text leaves the record unset.
    void FromText(const char* text, uint16_t hostPort);
    // "a.b.c.d", without the port.
    CXString ToText() const;
    bool IsSet() const { return family != 0; }
    // The port in host order.
    uint16_t Port() const;
    void Copy(const CXSocketAddress& other) { *this = other; }
    // The four address bytes in order.
    void Bytes(uint8_t out[4]) const;
    // The system's record of the same address, and back.
    sockaddr_in ToNative() const;
    static CXSocketAddress FromNative(const sockaddr_in& native);
};

static_assert(sizeof(CXSocketAddress) == 16);
