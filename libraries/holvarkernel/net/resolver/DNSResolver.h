#pragma once

#include "net/CXSocketAddress.h"

#include <cstdint>
#include <functional>
#include <string>

// The process-wide IPv4 name resolver of the online clients. Look-ups run on
// one thread, "DNSResolver", that exists only while requests wait, so a
// caller never waits longer than five seconds for the system's name service.
// Answers are kept for the life of the process; a failure is remembered for
// fifteen seconds so that a dead name does not stall every request.
//
// One lock guards the cache, the queue, the thread and the enable count; it
// is never held during a system look-up or while a caller waits. Times come
// from the kernel clock (a test clock drives them).
class DNSResolver
{
public:
    static constexpr int64_t kWaitMillis = 5000;
    static constexpr int64_t kFailureMillis = 15000;

    // Start-up calls it once; requests made before wait their time and fail.
    static void Enable();
    // The address with the port when the name resolves; otherwise false with
    // the family 0.
    static bool Resolve(const char* host, uint16_t port, CXSocketAddress& address);

    // The look-up the thread runs (the system's by default); tests put their
    // own here so that no name service is asked. Returns the previous one.
    using LookUp = std::function<bool(const std::string& host, CXSocketAddress& address)>;
    static LookUp SetLookUp(LookUp lookUp);
    // Forgets every answer and failure (tests).
    static void ClearCache();
    // The system look-up: "localhost" in any case without a query, else the
    // first IPv4 answer of the name service.
    static bool SystemLookUp(const std::string& host, CXSocketAddress& address);
};
