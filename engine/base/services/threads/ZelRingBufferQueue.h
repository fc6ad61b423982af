#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sync/ZelSemaphore.h"
#include "sync/ZelWEventLight.h"

namespace Zel {

// A byte ring carrying variable-length records from any number of producer
// threads to one consumer thread. A producer reserves a record, builds it in
// place and commits it; the consumer peeks at the oldest committed record,
// uses it in place and pops it. Each record is an 8-byte payload length and
// the payload; a record never wraps (it is placed at the start instead), and
// payload lengths that are multiples of 8 keep every header aligned. A
// producer that finds no room waits, holding the producers' lock, until the
// consumer frees enough.
class RingBufferQueue
{
public:
    static constexpr uint32_t kHeaderSize = 8;
    static constexpr int32_t kSpaceWaitMs = 2000;
    // The render server's request ring: 8 MiB, records up to the whole ring,
    // no record semaphore, a data event for the queue thread.
    static constexpr uint32_t kRenderRequestRingBytes = 0x800000;

    RingBufferQueue();
    ~RingBufferQueue();

    RingBufferQueue(const RingBufferQueue&) = delete;
    RingBufferQueue& operator=(const RingBufferQueue&) = delete;

    // The largest record (header included) must equal the capacity. False when
    // it does not, when the queue is already initialised, or when the storage
    // cannot be allocated.
    bool Init(uint32_t capacity, uint32_t largestRecord, bool withSemaphore, bool withDataEvent);
    // Sets the queue up as the render server's request ring; a failure is
    // logged as "Initialize: Could not initalize the requestQueue.".
    bool InitRenderRequestRing();

    // Gives the storage back and makes the queue as if never initialised
    // (Reserve and Peek then find nothing); the events stay. False, with
    // nothing changed, while a record is committed or a reservation open.
    bool ReleaseStorage();

    // Producers. Reserve returns the payload of a new record, or null when the
    // record (payload + header) is larger than the largest record or the queue
    // is not initialised. On success the producers' lock stays held by the
    // calling thread until it commits that record.
    uint8_t* Reserve(uint32_t payloadLength);
    void Commit(uint8_t* payload);

    // The consumer (one thread).
    uint8_t* Peek();
    void Pop(uint8_t* payload);
    // Waits up to the time-out for a committed record, through the data event
    // (announcing the wait in its waiter count); true when one is there. Without
    // a data event it only looks.
    bool WaitForRecord(int32_t timeoutMs);

    // Payload length of a reserved or peeked record.
    static uint32_t PayloadLength(const uint8_t* payload);

    WEventLight* GetDataEvent() { return m_dataEvent; }
    Semaphore* GetRecordSemaphore() { return m_recordSemaphore.get(); }
    WEventLight& GetSpaceEvent() { return m_spaceEvent; }
    uint32_t GetCapacity() const { return m_capacity; }
    int32_t GetCommittedCount() const { return m_committed.load(); }

private:
    bool MustWaitForSpace(uint8_t* p, uint64_t total) const;

    // Fields written by the producers, by the consumer, and by both, apart on
    // cache lines of their own.
    uint32_t m_capacity = 0;
    uint32_t m_largestRecord = 0;
    std::unique_ptr<uint8_t[]> m_storage;
    uint8_t* m_base = nullptr;
    uint8_t* m_end = nullptr;
    std::unique_ptr<Semaphore> m_recordSemaphore;
    WEventLight* m_dataEvent = nullptr;
    bool m_ownsDataEvent = false;

    alignas(64) std::mutex m_producerLock; // held from a reservation to its commit
    std::atomic<uint8_t*> m_head{nullptr};
    std::atomic<uint8_t*> m_wrapMark{nullptr};
    int32_t m_openReservations = 0;

    alignas(64) std::atomic<uint8_t*> m_tail{nullptr};

    alignas(64) std::atomic<int32_t> m_committed{0};

    alignas(64) WEventLight m_spaceEvent;
};

} // namespace Zel
