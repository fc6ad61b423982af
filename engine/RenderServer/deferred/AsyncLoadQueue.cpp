/*
 * Keeps load work in two growing rings under one lock and hands it out in order. A push moves an
 * entry in at the tail and, for the background lane, also raises the semaphore; a pop takes from
 * the head, skips emptied slots and sets aside entries nobody else wants. Each entry with a
 * resource owns one reference to it, which moves pass on. Aborts are collected under the lock and
 * run once it is left.
 */
#include "deferred/AsyncLoadQueue.h"
#include "manager/ServerBinding.h"

#include "server/RenderResource.h"
#include "sync/ZelWEventCombo.h"

#include <utility>

namespace E2 {

namespace {

struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

} // namespace

AsyncLoadEntry::AsyncLoadEntry(RenderResource* resource, LoadFunction load, AbortFunction abort)
    : m_resource(resource), m_load(std::move(load)), m_abort(std::move(abort))
{
    if (m_resource)
        m_resource->AddRef();
}

AsyncLoadEntry::~AsyncLoadEntry()
{
    Clear();
}

AsyncLoadEntry::AsyncLoadEntry(AsyncLoadEntry&& other) noexcept
    : m_resource(std::exchange(other.m_resource, nullptr)), m_load(std::move(other.m_load)),
      m_abort(std::move(other.m_abort))
{
    // A moved-from std::function is in an unspecified state, so both are emptied; otherwise Run or
    // Abort on the old entry might still call them.
    other.m_load = nullptr;
    other.m_abort = nullptr;
}

AsyncLoadEntry& AsyncLoadEntry::operator=(AsyncLoadEntry&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_resource = std::exchange(other.m_resource, nullptr);
        m_load = std::move(other.m_load);
        m_abort = std::move(other.m_abort);
        other.m_load = nullptr;
        other.m_abort = nullptr;
    }
    return *this;
}

void AsyncLoadEntry::Clear()
{
    m_load = nullptr;
    m_abort = nullptr;
    if (RenderResource* resource = std::exchange(m_resource, nullptr))
        resource->Release();
}

AsyncLoadQueue::AsyncLoadQueue() = default;

AsyncLoadQueue::~AsyncLoadQueue()
{
    // Entries still queued are released by their own destructors without an abort; Shutdown is
    // what aborts them.
    ServerBinding::Withdraw(ServerBinding::kAsyncLoad, this);
}

AsyncLoadQueue* AsyncLoadQueue::GetPublished()
{
    return static_cast<AsyncLoadQueue*>(ServerBinding::Published(ServerBinding::kAsyncLoad));
}

void AsyncLoadQueue::Publish(AsyncLoadQueue* queue)
{
    ServerBinding::Publish(ServerBinding::kAsyncLoad, queue);
}

bool AsyncLoadQueue::Push(Lane& lane, AsyncLoadEntry&& entry, bool signal)
{
    if (!entry.GetResource())
        return true;
    {
        Hold hold(m_lock);
        // Read under the lock that Shutdown holds to clear it, so an entry is either in before the
        // lanes are drained or refused; none is left behind.
        if (!m_accepting.load())
            return false; // the caller's entry still holds (and releases) its reference
        // A full ring is unrolled from its head into a larger one: with 128 slots and head 5, slot
        // 5 moves to 0, slot 4 to 127, and the tail becomes 128. On the first push there are no
        // slots, but the loop does not run, so nothing is divided by zero.
        if (lane.count == lane.entries.size()) {
            std::vector<AsyncLoadEntry> grown(lane.entries.size() + kGrowth);
            for (uint32_t i = 0; i < lane.count; ++i)
                grown[i] = std::move(lane.entries[(lane.head + i) % lane.entries.size()]);
            lane.entries.swap(grown);
            lane.head = 0;
            lane.tail = lane.count;
        }
        lane.entries[lane.tail] = std::move(entry);
        lane.tail = (lane.tail + 1) % static_cast<uint32_t>(lane.entries.size());
        ++lane.count;
        if (signal)
            m_semaphore.Release(1);
    }
    return true;
}

bool AsyncLoadQueue::PushBackground(AsyncLoadEntry&& entry)
{
    // The entry is taken over here, so a refused one gives up its reference when this function
    // returns, after Push has left the lock.
    AsyncLoadEntry local(std::move(entry));
    return Push(m_lanes[0], std::move(local), true);
}

bool AsyncLoadQueue::PushDraw(AsyncLoadEntry&& entry)
{
    AsyncLoadEntry local(std::move(entry));
    return Push(m_lanes[1], std::move(local), false);
}

bool AsyncLoadQueue::TakeHead(Lane& lane, AsyncLoadEntry& out)
{
    if (lane.count == 0)
        return false;
    // The move empties the slot, so free slots hold no references. A slot emptied by Remove is
    // handed out too, so callers check the resource.
    out = std::move(lane.entries[lane.head]);
    lane.head = (lane.head + 1) % static_cast<uint32_t>(lane.entries.size());
    --lane.count;
    return true;
}

bool AsyncLoadQueue::Pop(Lane& lane, AsyncLoadEntry& out)
{
    // Unwanted entries are aborted after the lock is left: an abort takes the
    // resource's own lock, under which the resource pushes into this queue.
    std::vector<AsyncLoadEntry> unwanted;
    bool found = false;
    {
        Hold hold(m_lock);
        AsyncLoadEntry entry;
        while (TakeHead(lane, entry)) {
            RenderResource* resource = entry.GetResource();
            if (!resource)
                continue; // removed
            // One count is the entry's own, so a count of 1 means the result would reach nobody.
            if (resource->GetRefCount() > 1) {
                out = std::move(entry);
                found = true;
                break;
            }
            unwanted.push_back(std::move(entry));
        }
    }
    for (AsyncLoadEntry& e : unwanted) {
        // The abort comes first, while the entry's reference still keeps the resource alive.
        e.Abort(false);
        e.Clear();
    }
    return found;
}

bool AsyncLoadQueue::PopBackground(AsyncLoadEntry& out)
{
    return Pop(m_lanes[0], out);
}

bool AsyncLoadQueue::PopDraw(AsyncLoadEntry& out)
{
    return Pop(m_lanes[1], out);
}

bool AsyncLoadQueue::WaitPopBackground(Zel::WEventSharedSemaCombo& wait, int32_t timeoutMs, AsyncLoadEntry& out)
{
    if (!wait.Wait(timeoutMs))
        return false;
    // Can still give false after a successful wait: PopBackground and Remove take entries without
    // lowering the semaphore.
    return PopBackground(out);
}

bool AsyncLoadQueue::Remove(RenderResource* resource)
{
    if (!resource)
        return false;
    AsyncLoadEntry removed; // released once the lock is left
    Hold hold(m_lock);
    for (Lane& lane : m_lanes) {
        for (uint32_t i = 0; i < lane.count; ++i) {
            AsyncLoadEntry& entry = lane.entries[(lane.head + i) % lane.entries.size()];
            if (entry.GetResource() == resource) {
                // The slot stays in place and counted until a pop reaches it, which keeps the
                // ring's order without shifting. The abort function is not called.
                removed = std::move(entry);
                return true;
            }
        }
    }
    return false;
}

void AsyncLoadQueue::Shutdown()
{
    std::vector<AsyncLoadEntry> queued;
    {
        Hold hold(m_lock);
        m_accepting.store(false);
        for (Lane& lane : m_lanes) {
            AsyncLoadEntry entry;
            while (TakeHead(lane, entry))
                if (entry.GetResource())
                    queued.push_back(std::move(entry));
        }
    }
    for (AsyncLoadEntry& e : queued) {
        e.Abort(false);
        e.Clear();
    }
}

uint32_t AsyncLoadQueue::GetCount(int32_t lane) const
{
    if (lane < 0 || lane > 1)
        return 0;
    Hold hold(m_lock);
    return m_lanes[lane].count;
}

uint32_t AsyncLoadQueue::GetCapacity(int32_t lane) const
{
    if (lane < 0 || lane > 1)
        return 0;
    Hold hold(m_lock);
    return static_cast<uint32_t>(m_lanes[lane].entries.size());
}

} // namespace E2
