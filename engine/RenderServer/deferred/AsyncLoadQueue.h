#pragma once

#include "sync/ZelCriticalSection.h"
#include "sync/ZelSemaphore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace Zel {
class WEventSharedSemaCombo;
}

namespace E2 {

class RenderResource;

// One piece of load work: the resource it fills (held counted while the entry
// lives), the load itself (argument: runs on a background thread) and what to
// do when nobody wants the result any more.
class AsyncLoadEntry
{
public:
    using LoadFunction = std::function<bool(bool background)>;
    using AbortFunction = std::function<void(bool removeFromQueue)>;

    AsyncLoadEntry() = default;
    AsyncLoadEntry(RenderResource* resource, LoadFunction load, AbortFunction abort);
    ~AsyncLoadEntry();
    AsyncLoadEntry(AsyncLoadEntry&& other) noexcept;
    AsyncLoadEntry& operator=(AsyncLoadEntry&& other) noexcept;
    AsyncLoadEntry(const AsyncLoadEntry&) = delete;
    AsyncLoadEntry& operator=(const AsyncLoadEntry&) = delete;

    RenderResource* GetResource() const { return m_resource; }
    bool Run(bool background) { return m_load ? m_load(background) : false; }
    void Abort(bool removeFromQueue)
    {
        if (m_abort)
            m_abort(removeFromQueue);
    }
    // Drops the reference and both functions.
    void Clear();

private:
    RenderResource* m_resource = nullptr;
    LoadFunction m_load;
    AbortFunction m_abort;
};

// The buffer loads' and texture read-backs' two lanes: lane 0 is served by
// the asynchronous load threads (and a few per frame by the draw stage),
// lane 1 only by the draw stage on the draw thread. Both keep first-in,
// first-out order; an entry whose resource only the entry still holds is
// aborted rather than run.
//
// One leaf lock guards both lanes; abort functions, the releases of dropped
// entries and load functions all run outside it (an abort takes its
// resource's lock, under which resources push here).
class AsyncLoadQueue
{
public:
    static constexpr uint32_t kGrowth = 128;

    AsyncLoadQueue();
    ~AsyncLoadQueue();
    AsyncLoadQueue(const AsyncLoadQueue&) = delete;
    AsyncLoadQueue& operator=(const AsyncLoadQueue&) = delete;

    static AsyncLoadQueue* GetPublished();
    static void Publish(AsyncLoadQueue* queue);

    // False once the queue is shut down (the entry is destroyed, releasing
    // its reference); an entry without a resource is accepted and dropped.
    bool PushBackground(AsyncLoadEntry&& entry);
    bool PushDraw(AsyncLoadEntry&& entry);
    bool PopBackground(AsyncLoadEntry& out);
    bool PopDraw(AsyncLoadEntry& out);
    // Pops lane 0 only when the wait reports a pushed entry (not the stop
    // event, not a time-out).
    bool WaitPopBackground(Zel::WEventSharedSemaCombo& wait, int32_t timeoutMs, AsyncLoadEntry& out);
    // Empties the first entry of the resource (lane 0 first); a later pop
    // skips the empty slot.
    bool Remove(RenderResource* resource);
    // Refuses further pushes and aborts every queued entry.
    void Shutdown();

    Zel::Semaphore* GetSemaphore() { return &m_semaphore; }
    uint32_t GetCount(int32_t lane) const;
    uint32_t GetCapacity(int32_t lane) const;
    bool IsAccepting() const { return m_accepting.load(); }

private:
    struct Lane
    {
        std::vector<AsyncLoadEntry> entries;
        uint32_t count = 0;
        uint32_t head = 0;
        uint32_t tail = 0;
    };
    bool Push(Lane& lane, AsyncLoadEntry&& entry, bool signal);
    bool Pop(Lane& lane, AsyncLoadEntry& out);
    static bool TakeHead(Lane& lane, AsyncLoadEntry& out);

    mutable Zel::CriticalSection m_lock{"AsyncLoadQueue"};
    Lane m_lanes[2];
    Zel::Semaphore m_semaphore{0, INT32_MAX};
    std::atomic<bool> m_accepting{true};
};

} // namespace E2
