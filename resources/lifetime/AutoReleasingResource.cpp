/*
 * Keeps a process-wide, doubly linked list of loaded resources and releases the idle ones in
 * sweeps. Resources enter at the front through AddToReleaseList and leave by
 * RemoveFromReleaseList, by their destructor or by a sweep. One recursive lock guards the list and
 * the links embedded in the resources, while use counts and touch stamps are atomics that can
 * change without it.
 */
#include "lifetime/AutoReleasingResource.h"

#include "workers/KOBPumpMainThread.h"

#include <mutex>

// The one release list of the process. The lock is recursive: the sweep calls
// a resource's Release under it, and Release first unlinks the resource,
// which takes the lock again on the same thread.
class AutoReleaseList
{
public:
    static AutoReleaseList& Get()
    {
        static AutoReleaseList list;
        return list;
    }

    std::recursive_mutex lock;
    AutoReleasingResource* first = nullptr;
    AutoReleasingResource* last = nullptr;

    void LinkFront(AutoReleasingResource* r)
    {
        r->m_previous = nullptr;
        r->m_next = first;
        if (first)
            first->m_previous = r;
        else
            last = r;
        first = r;
        r->m_list = this;
    }

    // Does nothing for a resource that is not listed, so the sweep, Release and the destructor may
    // each unlink the same one.
    void Unlink(AutoReleasingResource* r)
    {
        if (r->m_list != this)
            return;
        if (r->m_previous)
            r->m_previous->m_next = r->m_next;
        else
            first = r->m_next;
        if (r->m_next)
            r->m_next->m_previous = r->m_previous;
        else
            last = r->m_previous;
        r->m_previous = nullptr;
        r->m_next = nullptr;
        r->m_list = nullptr;
    }

    template <typename ShouldGo>
    void Sweep(ShouldGo shouldGo)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        for (AutoReleasingResource* r = first; r;) {
            // The entry may be unlinked while it is handled.
            AutoReleasingResource* next = r->m_next;
            // The use count is tested first, so a resource in use does not reach shouldGo and
            // keeps its touched mark for the first sweep after its last use ends.
            if (r->GetUseCount() == 0 && shouldGo(r)) {
                Unlink(r);
                r->SetFactor(1.0f);
                r->m_owner->Release();
            }
            r = next;
        }
    }

    // Reads and clears the mark in one step; with a separate load and store, a touch between them
    // would be lost.
    static bool TakeTouched(AutoReleasingResource* r)
    {
        return r->m_touched.exchange(false, std::memory_order_relaxed);
    }

    uint32_t Count()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        uint32_t n = 0;
        for (AutoReleasingResource* r = first; r; r = r->m_next)
            ++n;
        return n;
    }

    ~AutoReleaseList()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        while (first)
            Unlink(first);
    }
};

AutoReleasingResource::AutoReleasingResource() : m_owner(this) {}

AutoReleasingResource::~AutoReleasingResource()
{
    AutoReleaseList& list = AutoReleaseList::Get();
    std::lock_guard<std::recursive_mutex> hold(list.lock);
    list.Unlink(this);
}

void AutoReleasingResource::Describe(CXString&) const {}

void AutoReleasingResource::AddToReleaseList()
{
    AutoReleaseList& list = AutoReleaseList::Get();
    std::lock_guard<std::recursive_mutex> hold(list.lock);
    // An entry already listed keeps its place. The stamps are set before the lock is let go, so a
    // sweep cannot meet a new entry with an old stamp.
    if (!m_list)
        list.LinkFront(this);
    m_lastUse.store(KOBApplicationClockNanos(), std::memory_order_relaxed);
    m_touched.store(true, std::memory_order_relaxed);
}

void AutoReleasingResource::RemoveFromReleaseList()
{
    AutoReleaseList& list = AutoReleaseList::Get();
    std::lock_guard<std::recursive_mutex> hold(list.lock);
    list.Unlink(this);
}

void AutoReleasingResource::Touch()
{
    m_lastUse.store(KOBApplicationClockNanos(), std::memory_order_relaxed);
    m_touched.store(true, std::memory_order_relaxed);
}

bool AutoReleasingResource::IsListed() const
{
    AutoReleaseList& list = AutoReleaseList::Get();
    std::lock_guard<std::recursive_mutex> hold(list.lock);
    return m_list == &list;
}

void ReleaseUnusedResources()
{
    // Read once for the whole sweep. A resource touched later has a newer stamp, and the signed
    // difference is then negative and keeps it.
    const int64_t now = KOBApplicationClockNanos();
    AutoReleaseList::Get().Sweep([now](AutoReleasingResource* r) {
        // A touch since the last sweep always buys one more sweep.
        if (AutoReleaseList::TakeTouched(r))
            return false;
        // With a last touch at 0 s, a sweep at 11 s only clears the mark and the one at 12 s
        // releases; a difference of exactly 10 s still stays.
        return now - r->GetLastUseNanos() > AutoReleasingResource::kIdleNanos;
    });
}

void ReleaseAllUnusedResources()
{
    AutoReleaseList::Get().Sweep([](AutoReleasingResource*) { return true; });
}

uint32_t CountListedResources()
{
    return AutoReleaseList::Get().Count();
}
