#pragma once

#include "system/ZelThreadCountTable.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// A recursive shared/exclusive lock keyed by an owner identity (a 64-bit
// number, normally a thread id; a worker running a call for a waiting caller
// acts as that caller's owner). An owner that holds the lock may re-enter it
// shared in any mode, and exclusively while it is the only owner of an
// exclusive hold; a shared hold is never upgraded. Lock can wait with a
// time-out and, when asked, checks the published lock waits for a deadlock
// while it waits.
//
// Owner 0 means nobody; owner ~0 (-1) stands for another process.
//
// The state lives in one atomic word while it is simple, so that takes and
// releases are one atomic operation each:
// - one owner whose id fits in 32 bits holds the lock (shared or exclusive),
//   or nobody does, with up to 255 writers waiting; or
// - up to four threads hold it shared, each as its own owner: the word keeps
//   their places in the owner table (as small per-thread numbers) and their
//   holds, in the order the table would have them. Threads that arrive
//   while those four places are taken are the table's map part, which is
//   ordered by owner alone: each keeps its holds in a reader slot of its own
//   (a cache line per slot, made at the first such arrival), so any number
//   of readers take and release the lock without touching a shared line
//   beyond reading the word. Once two readers' changes of the word meet
//   (one fails because the other's came first), the lock counts as crowded
//   and every new arrival joins the map part in its slot, until the section
//   (a query, a writer) next finds the lock free: the order of simultaneous
//   arrivals is a race anyway, and the deadlock check follows the first
//   holder of either part alike.
// Any other state and every query fold the word into the fields under the
// section ("inflates"); the lock returns to the word when its state fits
// again.
class HolvarRecursiveSharedLock
{
public:
    static constexpr uint64_t kNobody = 0;
    static constexpr uint64_t kOtherProcess = ~0ULL;

    // The name is for readers of the code; it is not kept.
    explicit HolvarRecursiveSharedLock(const char* name = nullptr);
    ~HolvarRecursiveSharedLock();
    HolvarRecursiveSharedLock(const HolvarRecursiveSharedLock&) = delete;
    HolvarRecursiveSharedLock& operator=(const HolvarRecursiveSharedLock&) = delete;

    bool TryLock(uint64_t owner, bool exclusive, bool ignoreWaitingExclusive = false);
    // Timeout in ms: negative waits without limit, 0 tries once (publishing
    // nothing). False on time-out or a detected deadlock.
    bool Lock(uint64_t owner, bool exclusive, int32_t timeoutMs, bool checkDeadlock);
    bool LockCurrent(bool exclusive, int32_t timeoutMs);
    // Releases one hold of the owner; true when no hold is left on the lock
    // (a release from a reader slot of a crowded lock answers false: only a
    // look at every slot could tell, and that is what crowding rules out).
    // An owner that holds nothing is refused (false) and logged: the holds of
    // the others stay as they are.
    bool Unlock(uint64_t owner);
    bool UnlockCurrent();

    // The owner at position 0 of the owner table, 0 when free.
    uint64_t FirstHolder();
    bool IsExclusive();
    int32_t Holds();
    int32_t HoldsOf(uint64_t owner);
    int32_t WaitingExclusive();
    bool IsHeldBy(uint64_t owner);

    // The main thread's extra duties while it waits on any such lock: every
    // retry runs the worker bookkeeping; every 15 s it lets its shared request
    // overtake waiting writers and sweeps one bucket of the interned strings.
    using MainThreadRetryHook = void (*)();
    static void SetMainThreadRetryHook(MainThreadRetryHook hook);

private:
    // crowded: a new shared owner joins the map part.
    bool TryLockLocked(uint64_t owner, bool exclusive, bool ignoreWaitingExclusive, bool crowded = false);
    bool UnlockLocked(uint64_t owner);
    // One-word take and release for a lone owner; false: the section decides.
    bool TryFast(uint64_t owner, bool exclusive);
    bool TryFastUnlock(uint64_t owner, bool& freed);
    // The same for a shared hold by the calling thread as its own owner;
    // kCrowded: refused after meeting another reader's change of the word.
    enum FastShared
    {
        kGranted,
        kRefused,
        kCrowded
    };
    FastShared TryFastShared(uint32_t thread);
    bool TryFastSharedUnlock(uint32_t thread, bool& freed);
    // A thread's take and release in its reader slot; false: elsewhere.
    bool TrySlotShared(uint32_t thread, uint64_t slotSeen);
    bool TrySlotUnlock(uint32_t thread, bool& freed);
    // No place of the word and no reader slot holds anything.
    bool SlotsEmpty() const;
    // Under the section: moves the word's state into the fields, and back.
    void Inflate();
    void Deflate();
    // A try by the owner now would be refused, with nothing logged.
    bool SurelyRefused(uint64_t owner) const;

    // 0 is a free lock; bit 63: inflated (the fields below hold the state).
    // Bit 61 clear: bits 0-31 the lone owner (0: none), 32-52 its holds,
    // 53-60 the writers waiting, 62 exclusive.
    // Bit 61 set: shared threads; bits 14i..14i+13 table place i (0-3): the
    // thread's number (8 bits, 0 for a free place) and its holds less one;
    // bit 56: the reader slots are open (the word then never reads free);
    // bit 57: crowded, arrivals take their slots.
    std::atomic<uint64_t> m_word{0};
    // The reader slots, a thread's slot picked by its number: bits 0-7 the
    // thread's number (0: empty), 8-31 its holds, 32-62 a count of closings
    // (so that a reader that looked before a closing cannot take the slot
    // after it reopens), bit 63 closed. Open only while the word has bit 56;
    // Inflate closes them and moves their holds into the table's map.
    struct alignas(64) ReaderSlot
    {
        std::atomic<uint64_t> value;
    };
    std::atomic<ReaderSlot*> m_slots{nullptr};
    // Under the section: readers crowd the word (bit 57 while deflated).
    bool m_crowded = false;
    int32_t m_holds = 0;
    bool m_exclusive = false;
    int32_t m_waitingExclusive = 0;
    // While inflated: the owner of an exclusive hold (0: none). Every other
    // owner would be refused without a word logged, so waiters skip their
    // tries rather than crowd the section.
    std::atomic<uint64_t> m_exclusiveOwner{0};
    std::mutex m_section;
    Zel::ThreadCountTable m_owners;
};
