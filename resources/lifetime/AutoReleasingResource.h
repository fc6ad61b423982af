#pragma once

#include <atomic>
#include <cstdint>

class CXString;
class AutoReleaseList;

// The base of loaded asset resources whose data may be dropped again once
// nobody needs it (textures, meshes). A subclass loads on demand and lists
// itself when a load produced data; the housekeeping thread's sweep releases
// listed resources that have no users, were not touched since the previous
// sweep and were last used more than 10 s before. A released resource stays a
// valid object; the next access loads it again.
//
// A subclass's destructor unlinks the resource (RemoveFromReleaseList) before
// anything else: the sweep may otherwise call its Release while it is being
// destroyed on another thread.
//
// Lock order: the release list's lock, then a subclass's own resource lock
// (the sweep calls Release under the list lock). A subclass therefore never
// lists itself while holding its own lock.
class AutoReleasingResource
{
public:
    // Idle time after which an unused resource goes. Stamps are whole
    // nanoseconds so that "more than 10 s" means the same at every reading.
    static constexpr int64_t kIdleNanos = 10'000'000'000;

    AutoReleasingResource();
    // Unlinks the resource when it is still listed.
    virtual ~AutoReleasingResource();
    AutoReleasingResource(const AutoReleasingResource&) = delete;
    AutoReleasingResource& operator=(const AutoReleasingResource&) = delete;

    // Drops the loaded data; the base has none and answers 0.
    virtual int32_t Release() { return 0; }
    // A one-line text naming the resource; the base writes nothing.
    virtual void Describe(CXString& out) const;

    // Users bracket each period of use with +1 and -1.
    void AddUse(int32_t n) { m_useCount.fetch_add(int64_t(n), std::memory_order_acq_rel); }
    // The same, answering the count after the change.
    int64_t AddUseAndGet(int32_t n) { return m_useCount.fetch_add(int64_t(n), std::memory_order_acq_rel) + n; }
    // Marks a resource whose creator let go while others still use it: the
    // user that gives up the last use deletes it.
    void MarkDeleteWhenUnused() { m_deleteWhenUnused.store(true); }
    bool IsDeletedWhenUnused() const { return m_deleteWhenUnused.load(); }
    int64_t GetUseCount() const { return m_useCount.load(std::memory_order_acquire); }

    // Lists the resource at the front of the release list unless it is listed
    // already, then stamps it as used now.
    void AddToReleaseList();
    // Unlinks the resource when the release list holds it; otherwise nothing.
    void RemoveFromReleaseList();
    // Stamps the resource as used now, without the list lock.
    void Touch();

    void SetFactor(float factor) { m_factor.store(factor, std::memory_order_relaxed); }
    float GetFactor() const { return m_factor.load(std::memory_order_relaxed); }

    bool IsListed() const;
    bool IsTouched() const { return m_touched.load(std::memory_order_relaxed); }
    // The application clock's nanoseconds at the last use.
    int64_t GetLastUseNanos() const { return m_lastUse.load(std::memory_order_relaxed); }

private:
    friend class AutoReleaseList;

    // The embedded link: listing allocates nothing. Changed only under the
    // list lock.
    AutoReleasingResource* m_previous = nullptr;
    AutoReleasingResource* m_next = nullptr;
    AutoReleaseList* m_list = nullptr;
    AutoReleasingResource* m_owner;
    // Written by Touch without the lock; the sweep tolerates a racing touch.
    std::atomic<int64_t> m_lastUse{0};
    std::atomic<bool> m_touched{false};
    std::atomic<float> m_factor{1.0f};
    std::atomic<int64_t> m_useCount{0};
    std::atomic<bool> m_deleteWhenUnused{false};
};

// The periodic sweep (housekeeping thread, once a turn).
void ReleaseUnusedResources();
// The shutdown sweep: every listed resource without users goes, touched or not.
void ReleaseAllUnusedResources();
// Listed resources now (diagnostics and tests).
uint32_t CountListedResources();
