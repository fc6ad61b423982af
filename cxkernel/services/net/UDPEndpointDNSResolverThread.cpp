#include "net/UDPEndpointDNSResolverThread.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

std::atomic<UDPEndpointDNSResolverThread::Resolver> g_resolver{&UDPEndpointDNSResolverThread::ResolveWithSystem};

} // namespace

void UDPEndpointDNSResolverThread::SetResolver(Resolver resolver)
{
    g_resolver.store(resolver ? resolver : &UDPEndpointDNSResolverThread::ResolveWithSystem);
}

bool UDPEndpointDNSResolverThread::ResolveWithSystem(const Zel::String& host, uint16_t port, CXSocketAddress& out)
{
    out = CXSocketAddress{};
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.Text(), nullptr, &hints, &found) != 0 || !found)
        return false;
    sockaddr_in native;
    std::memcpy(&native, found->ai_addr, sizeof native);
    ::freeaddrinfo(found);
    out.Init(native.sin_addr.s_addr, port);
    return true;
}

UDPEndpointDNSResolverThread::UDPEndpointDNSResolverThread(const Zel::String& host, uint16_t port)
    : CXThread("DNSResolverThread"), m_host(host), m_port(port)
{
    Start();
}

UDPEndpointDNSResolverThread::~UDPEndpointDNSResolverThread()
{
    StopAndWait();
}

void UDPEndpointDNSResolverThread::Run()
{
    CXSocketAddress address{};
    g_resolver.load()(m_host, m_port, address);
    m_result = address;
}

bool UDPEndpointDNSResolverThread::GetResult(const Zel::String& host, uint16_t port, CXSocketAddress& out)
{
    if (IsRunning())
        return false;
    if (m_host.Compare(host) == Zel::String::Equal && m_port == port && m_result.IsSet()) {
        out = m_result;
        return true;
    }
    m_host = host;
    m_port = port;
    m_result = CXSocketAddress{};
    Start();
    return false;
}
