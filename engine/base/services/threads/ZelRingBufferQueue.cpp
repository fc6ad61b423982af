#include "threads/ZelRingBufferQueue.h"

#include <cstring>
#include <new>

#include "log/ZelLogChannel.h"

namespace Zel {

namespace {

uint64_t ReadHeader(const uint8_t* header)
{
    uint64_t n;
    std::memcpy(&n, header, sizeof n);
    return n;
}

} // namespace

RingBufferQueue::RingBufferQueue() : m_spaceEvent(false, false) {}

RingBufferQueue::~RingBufferQueue()
{
    if (m_ownsDataEvent)
        delete m_dataEvent;
}

bool RingBufferQueue::Init(uint32_t capacity, uint32_t largestRecord, bool withSemaphore, bool withDataEvent)
{
    if (largestRecord != capacity || m_base)
        return false;
    m_storage.reset(new (std::nothrow) uint8_t[capacity ? capacity : 1]);
    if (!m_storage)
        return false;
    m_capacity = capacity;
    m_largestRecord = largestRecord;
    m_base = m_storage.get();
    m_end = m_base + capacity;
    m_head.store(m_base);
    m_tail.store(m_base);
    m_wrapMark.store(m_end);
    m_committed.store(0);
    if (withSemaphore)
        m_recordSemaphore = std::make_unique<Semaphore>(0, 0x7FFFFFFF);
    if (withDataEvent) {
        m_dataEvent = new WEventLight(false, false);
        m_ownsDataEvent = true;
    }
    return true;
}

bool RingBufferQueue::ReleaseStorage()
{
    std::lock_guard<std::mutex> hold(m_producerLock);
    if (m_committed.load() != 0 || m_openReservations != 0)
        return false;
    m_base = nullptr;
    m_end = nullptr;
    m_head.store(nullptr);
    m_tail.store(nullptr);
    m_wrapMark.store(nullptr);
    m_capacity = 0;
    m_largestRecord = 0;
    m_storage.reset();
    return true;
}

bool RingBufferQueue::InitRenderRequestRing()
{
    if (Init(kRenderRequestRingBytes, kRenderRequestRingBytes, false, true))
        return true;
    LogWarning("%s", "Initialize: Could not initalize the requestQueue.");
    return false;
}

uint32_t RingBufferQueue::PayloadLength(const uint8_t* payload)
{
    return static_cast<uint32_t>(ReadHeader(payload - kHeaderSize));
}

// Whether a record of total bytes at p would run into unread data. Producers
// hold their lock, so the head is theirs; tail and wrap mark move under the
// consumer. The tail is read before the wrap mark: Pop resets the mark before
// it moves the tail, so a new tail never pairs with an old mark.
bool RingBufferQueue::MustWaitForSpace(uint8_t* p, uint64_t total) const
{
    if (m_committed.load() == 0)
        return false;
    const uintptr_t t = reinterpret_cast<uintptr_t>(m_tail.load());
    const uintptr_t h = reinterpret_cast<uintptr_t>(m_head.load(std::memory_order_relaxed));
    const uintptr_t m = reinterpret_cast<uintptr_t>(m_wrapMark.load());
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (h == t && t != m)
        return false; // nothing unread in the way
    if (at <= t && t - at <= total)
        return true; // would reach unread data
    if (h < t && t - h <= total)
        return true;
    if (t != m)
        return false;
    if (h < m)
        return false;
    return true;
}

uint8_t* RingBufferQueue::Reserve(uint32_t payloadLength)
{
    const uint64_t total = uint64_t{payloadLength} + kHeaderSize;
    m_producerLock.lock();
    // Looked at under the lock: ReleaseStorage changes both.
    if (!m_base || total > m_largestRecord) {
        m_producerLock.unlock();
        return nullptr;
    }
    ++m_openReservations;
    uint8_t* const head = m_head.load(std::memory_order_relaxed);
    uint8_t* p = head;
    if (total > static_cast<uint64_t>(m_end - head))
        p = m_base; // wraps to the start

    // The wait is announced only when one looks needed, and the space is looked
    // at again after the announcement, so a pop in between sets the event or is seen.
    std::atomic<int32_t>& waiters = m_spaceEvent.WaiterCount();
    bool announced = false;
    while (MustWaitForSpace(p, total)) {
        if (!announced) {
            waiters.fetch_add(1);
            announced = true;
            continue;
        }
        m_spaceEvent.Lock(kSpaceWaitMs);
    }
    if (announced && waiters.fetch_sub(1) - 1 < 0)
        waiters.store(0);

    const uint64_t n = payloadLength;
    std::memcpy(p, &n, sizeof n);
    if (p != head)
        m_wrapMark.store(head);
    return p + kHeaderSize;
}

void RingBufferQueue::Commit(uint8_t* payload)
{
    // The head moves before the count does: a consumer that sees the count sees the record.
    m_head.store(payload + ReadHeader(payload - kHeaderSize), std::memory_order_release);
    m_committed.fetch_add(1);
    --m_openReservations;
    m_producerLock.unlock();
    // Waking the consumer can take a system call; the next producer need not wait for it.
    if (m_recordSemaphore)
        m_recordSemaphore->Release(1);
    if (m_dataEvent && m_dataEvent->WaiterCount().load() > 0)
        m_dataEvent->Set();
}

uint8_t* RingBufferQueue::Peek()
{
    if (m_committed.load() <= 0)
        return nullptr;
    uint8_t* const t = m_tail.load(std::memory_order_relaxed);
    uint8_t* const m = m_wrapMark.load();
    if (t == m_head.load(std::memory_order_acquire) && t != m)
        return nullptr;
    return (t == m ? m_base : t) + kHeaderSize;
}

void RingBufferQueue::Pop(uint8_t* payload)
{
    if (m_wrapMark.load() == m_tail.load(std::memory_order_relaxed))
        m_wrapMark.store(m_end);
    m_tail.store(payload + ReadHeader(payload - kHeaderSize));
    m_committed.fetch_sub(1);
    if (m_spaceEvent.WaiterCount().load() > 0)
        m_spaceEvent.Set();
}

bool RingBufferQueue::WaitForRecord(int32_t timeoutMs)
{
    if (Peek())
        return true;
    if (!m_dataEvent || timeoutMs == 0)
        return false;
    std::atomic<int32_t>& waiters = m_dataEvent->WaiterCount();
    waiters.fetch_add(1);
    // Looked at again after the announcement: a commit in between either sets
    // the event or is seen here.
    bool ready = Peek() != nullptr;
    if (!ready)
        ready = m_dataEvent->Lock(timeoutMs) && Peek() != nullptr;
    waiters.fetch_sub(1);
    return ready || Peek() != nullptr;
}

} // namespace Zel
