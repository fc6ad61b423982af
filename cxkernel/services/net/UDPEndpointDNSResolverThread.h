#pragma once

#include "net/CXSocketAddress.h"
#include "threads/CXThread.h"
#include "text/ZelString.h"

#include <cstdint>

// Resolves one host name for a UDP endpoint on a thread of its own
// ("DNSResolverThread"); it starts when made.
class UDPEndpointDNSResolverThread final : public CXThread
{
public:
    // Fills family 2, the port and the IPv4 address, or leaves the family 0
    // and returns false. The online services install their cached resolver;
    // until then the system's resolver answers (IPv4 only).
    using Resolver = bool (*)(const Zel::String& host, uint16_t port, CXSocketAddress& out);
    static void SetResolver(Resolver resolver);
    static bool ResolveWithSystem(const Zel::String& host, uint16_t port, CXSocketAddress& out);

    UDPEndpointDNSResolverThread(const Zel::String& host, uint16_t port);
    ~UDPEndpointDNSResolverThread() override;

    // The address for (host, port) once resolved; false while the lookup
    // runs, and false after starting a new lookup when asked for another
    // host or port, or when the last lookup failed.
    bool GetResult(const Zel::String& host, uint16_t port, CXSocketAddress& out);

protected:
    void Run() override;

private:
    Zel::String m_host;
    uint16_t m_port;
    CXSocketAddress m_result{};
};
