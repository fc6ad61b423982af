/*
 * Converts an IPv4 address and port between text, host values and the system's sockaddr_in. Both
 * fields are stored in network order, so the conversions to and from sockaddr_in copy them
 * unchanged; only the port is swapped, when it is set from or returned as a host number. Both
 * setters reset the whole record first, so no earlier value survives.
 */
#include "net/CXSocketAddress.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>

void CXSocketAddress::Init(uint32_t networkAddress, uint16_t hostPort)
{
    *this = CXSocketAddress{};
    family = 2;
    address = networkAddress;
    port = htons(hostPort);
}

void CXSocketAddress::FromText(const char* text, uint16_t hostPort)
{
    *this = CXSocketAddress{};
    if (!text || !*text)
        return;
    // The zeros stand in for numbers the text lacks: "10.1" gives 10.1.0.0. A number such as 300
    // is cut to its low byte, 44.
    int numbers[4] = {0, 0, 0, 0};
    std::sscanf(text, "%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    const uint8_t bytes[4] = {uint8_t(numbers[0]), uint8_t(numbers[1]), uint8_t(numbers[2]), uint8_t(numbers[3])};
    family = 2;
    // Copying bytes keeps the first number first in memory whatever the machine's byte order.
    std::memcpy(&address, bytes, 4);
    port = htons(hostPort);
}

void CXSocketAddress::Bytes(uint8_t out[4]) const
{
    std::memcpy(out, &address, 4);
}

sockaddr_in CXSocketAddress::ToNative() const
{
    sockaddr_in native;
    std::memset(&native, 0, sizeof native);
    native.sin_family = family;
    native.sin_port = port;
    native.sin_addr.s_addr = address;
    return native;
}

CXSocketAddress CXSocketAddress::FromNative(const sockaddr_in& native)
{
    CXSocketAddress result;
    result.family = native.sin_family;
    result.port = native.sin_port;
    result.address = native.sin_addr.s_addr;
    return result;
}

CXString CXSocketAddress::ToText() const
{
    uint8_t bytes[4];
    Bytes(bytes);
    return CXString::Format("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

uint16_t CXSocketAddress::Port() const
{
    return ntohs(port);
}
