/*
 * Answers name look-ups from a cache or through a queue that one short-lived thread works off.
 * Resolve returns at once on a usable cache entry; otherwise it queues a pointer to a request on
 * its own stack, starts the thread if needed and waits. Loop copies the front request, looks it up
 * unlocked and hands the answer back under the lock. Only Resolve adds cache entries, so an answer
 * that comes too late is not kept.
 */
#include "resolver/DNSResolver.h"

#include "time/CXClock.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <netdb.h>
#include <pthread.h>
#include <strings.h>
#include <thread>

namespace {

struct Entry
{
    int64_t retryAfter = 0; // 0: an answer kept for good
    CXSocketAddress address;
};

struct Request
{
    std::string host;
    uint16_t port = 0;
    CXSocketAddress* result = nullptr;
    bool resolved = false;
    bool answered = false;
};

int64_t NowMillis() { return CXClock::RealtimeNanos() / 1000000; }

class Resolver
{
public:
    ~Resolver()
    {
        // Taken out under the lock but joined after its release, since Loop needs the lock to see
        // the zero count and leave.
        std::thread thread;
        {
            std::lock_guard<std::mutex> hold(lock);
            enableCount = 0;
            queue.clear();
            thread = std::move(worker);
        }
        if (thread.joinable())
            thread.join();
    }

    void Loop()
    {
        pthread_setname_np(pthread_self(), "DNSResolver");
        std::unique_lock<std::mutex> hold(lock);
        while (enableCount > 0 && !queue.empty()) {
            // Copies, because the request may be gone once the lock is released. The look-up
            // function is copied too, so SetLookUp can swap it during a query.
            const std::string host = queue.front()->host;
            const uint16_t port = queue.front()->port;
            DNSResolver::LookUp look = lookUp;
            hold.unlock();
            CXSocketAddress address;
            bool ok = look ? look(host, address) : DNSResolver::SystemLookUp(host, address);
            if (ok) {
                address.port = htons(port);
            } else {
                address = CXSocketAddress();
            }
            hold.lock();
            // The caller may have given up meanwhile: then the answer is dropped.
            if (!queue.empty() && queue.front()->host == host && queue.front()->port == port) {
                // Matched by host and port, not by pointer: if the first caller left and an equal
                // request moved to the front, the answer serves that one.
                Request* request = queue.front();
                queue.pop_front();
                *request->result = address;
                request->resolved = ok && address.IsSet();
                request->answered = true;
                answered.notify_all();
            }
        }
        // Set with the lock still held, so Resolve sees either a thread that will find its request
        // or one that must be replaced.
        ended = true;
    }

    std::mutex lock;
    std::condition_variable answered;
    std::map<std::string, Entry> cache;
    std::deque<Request*> queue;
    // While this is 0 no thread starts. Enable starts none either, so a request queued earlier is
    // served only if a later Resolve starts the thread in time.
    int32_t enableCount = 0;
    std::thread worker;
    bool ended = false;
    DNSResolver::LookUp lookUp;
};

Resolver& State()
{
    static Resolver resolver;
    return resolver;
}

} // namespace

void DNSResolver::Enable()
{
    Resolver& r = State();
    std::lock_guard<std::mutex> hold(r.lock);
    ++r.enableCount;
}

// An empty function brings back the system look-up. Answers already cached stay in use until
// ClearCache.
DNSResolver::LookUp DNSResolver::SetLookUp(LookUp lookUp)
{
    Resolver& r = State();
    std::lock_guard<std::mutex> hold(r.lock);
    LookUp previous = std::move(r.lookUp);
    r.lookUp = std::move(lookUp);
    return previous;
}

void DNSResolver::ClearCache()
{
    Resolver& r = State();
    std::lock_guard<std::mutex> hold(r.lock);
    r.cache.clear();
}

bool DNSResolver::SystemLookUp(const std::string& host, CXSocketAddress& address)
{
    address = CXSocketAddress();
    if (strcasecmp(host.c_str(), "localhost") == 0) {
        address.FromText("127.0.0.1", 0);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    if (found->ai_family == AF_INET && found->ai_addrlen >= sizeof(sockaddr_in)) {
        address = CXSocketAddress::FromNative(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
        ok = true;
    }
    ::freeaddrinfo(found);
    return ok;
}

bool DNSResolver::Resolve(const char* host, uint16_t port, CXSocketAddress& address)
{
    Resolver& r = State();
    const std::string name = host ? host : "";
    std::thread finished;
    Request request;
    request.host = name;
    request.port = port;
    request.result = &address;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        auto found = r.cache.find(name);
        if (found != r.cache.end()) {
            if (found->second.retryAfter == 0) {
                address = found->second.address;
                // The cache is keyed by name alone, so the stored port may be another caller's.
                address.port = htons(port);
                return true;
            }
            // A failure stored at 100000 ms has retryAfter 115000: a call at 114999 fails at once,
            // one at 115000 asks again.
            if (found->second.retryAfter > NowMillis()) {
                address = CXSocketAddress();
                return false;
            }
        }
        r.queue.push_back(&request);
        // A finished thread stays joinable until joined; left in place, it would pass for a
        // running one below and no new thread would start.
        if (r.worker.joinable() && r.ended)
            finished = std::move(r.worker);
        if (r.enableCount > 0 && !r.worker.joinable()) {
            r.ended = false;
            r.worker = std::thread([&r] { r.Loop(); });
        }
    }
    if (finished.joinable())
        finished.join();

    std::unique_lock<std::mutex> hold(r.lock);
    const int64_t deadline = CXClock::MonotonicMillis() + kWaitMillis;
    // Short real waits against the kernel clock's deadline, so a test clock
    // can move the deadline past without the test waiting it out.
    while (!request.answered && CXClock::MonotonicMillis() < deadline)
        r.answered.wait_for(hold, std::chrono::milliseconds(10));
    // An answered request has left the queue already; one that timed out must be removed before
    // this stack frame ends, or Loop would write through a dead pointer.
    for (auto at = r.queue.begin(); at != r.queue.end(); ++at) {
        if (*at == &request) {
            r.queue.erase(at);
            break;
        }
    }
    if (request.resolved) {
        r.cache[name] = Entry{0, address};
        return true;
    }
    address = CXSocketAddress();
    r.cache[name] = Entry{NowMillis() + kFailureMillis, address};
    return false;
}
