#include "locks/HolvarRecursiveSharedLock.h"

#include "time/CXClock.h"
#include "threads/CXThread.h"
#include "locks/HolvarLockWaits.h"
#include "log/ZelLogChannel.h"
#include "text/ZelPStringPool.h"
#include "system/ZelThreadId.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<HolvarRecursiveSharedLock::MainThreadRetryHook> g_mainThreadRetryHook{nullptr};

// The system's wrapping millisecond timer.
uint32_t TimerMillis()
{
    return static_cast<uint32_t>(CXClock::MonotonicMillis());
}

// Whether a is past b on the wrapping timer.
bool TimerPast(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}

constexpr uint64_t kOwnerMask = 0xFFFFFFFFull;
constexpr uint64_t kOneHold = 1ull << 32;
constexpr uint64_t kHoldMask = 0x1FFFFFull << 32;
constexpr uint32_t kWaitersShift = 53;
constexpr uint64_t kWaitersMask = 0xFFull << kWaitersShift;
constexpr int32_t kMostWordWaiters = 0xFF;
constexpr uint64_t kThreadsBit = 1ull << 61;
constexpr uint64_t kExclusiveBit = 1ull << 62;
constexpr uint64_t kInflatedBit = 1ull << 63;

// A place of the shared-threads word: the thread's number and its holds less one.
constexpr uint32_t kPlaces = 4;
constexpr uint32_t kPlaceBits = 14;
constexpr uint64_t kPlaceMask = (1ull << kPlaceBits) - 1;
constexpr uint64_t kNumberMask = 0xFF;
constexpr uint64_t kMoreHolds = 1ull << 8; // one more hold in a place
constexpr uint32_t kMostPlaceHolds = 64;
// With the four places taken, later threads hold in their reader slots.
constexpr uint64_t kSlotsBit = 1ull << 56;
// Readers crowd the word (a change of it failed because another thread's came
// first): new arrivals go straight to their slots, as the map part.
constexpr uint64_t kCrowdedBit = 1ull << 57;

// A reader slot: the thread's number, its holds, a count of closings, closed.
constexpr uint32_t kSlotCount = 32;
constexpr uint64_t kSlotNumberMask = 0xFF;
constexpr uint64_t kSlotOneHold = 1ull << 8;
constexpr uint64_t kSlotHoldMask = 0xFFFFFFull << 8;
constexpr int32_t kMostSlotHolds = 0xFFFFFF;
constexpr uint32_t kSlotGenShift = 32;
constexpr uint64_t kSlotGenMask = 0x7FFFFFFFull << kSlotGenShift;
constexpr uint64_t kSlotClosed = 1ull << 63;

uint64_t PlaceAt(uint64_t word, uint32_t i)
{
    return (word >> (kPlaceBits * i)) & kPlaceMask;
}

bool FitsWord(uint64_t owner)
{
    return owner != 0 && owner <= kOwnerMask;
}

// Small numbers for the threads that take these locks shared, so that four
// of them fit in the state word with their holds. A number is handed out at
// a thread's first shared take and given back when the thread ends.
class ThreadNumbers
{
public:
    static constexpr uint32_t kMost = 255;

    static ThreadNumbers& Get()
    {
        // Never destroyed: threads may end after static destruction began.
        static ThreadNumbers* numbers = new ThreadNumbers;
        return *numbers;
    }

    uint32_t Take(uint64_t owner)
    {
        std::lock_guard<std::mutex> hold(m_section);
        uint32_t number = 0;
        if (!m_free.empty()) {
            number = m_free.back();
            m_free.pop_back();
        } else if (m_high < kMost) {
            number = ++m_high;
        } else {
            return 0;
        }
        m_owners[number].store(owner, std::memory_order_release);
        return number;
    }

    void GiveBack(uint32_t number)
    {
        std::lock_guard<std::mutex> hold(m_section);
        m_free.push_back(number);
    }

    uint64_t OwnerOf(uint32_t number) const { return m_owners[number].load(std::memory_order_acquire); }

    // The number of the thread that is this owner, or 0.
    uint32_t NumberOf(uint64_t owner) const
    {
        std::lock_guard<std::mutex> hold(m_section);
        for (uint32_t n = 1; n <= m_high; ++n) {
            if (m_owners[n].load(std::memory_order_relaxed) == owner &&
                std::find(m_free.begin(), m_free.end(), n) == m_free.end())
                return n;
        }
        return 0;
    }

private:
    mutable std::mutex m_section;
    uint32_t m_high = 0;
    std::vector<uint32_t> m_free;
    std::atomic<uint64_t> m_owners[kMost + 1] = {};
};

// The calling thread's number, asked for at its first shared take. Plain
// data, so that reading it costs no first-use check; the number goes back
// when the thread ends through a second object made only then.
struct CurrentThreadNumber
{
    uint64_t owner;
    uint32_t number;
    bool asked;
};

thread_local CurrentThreadNumber t_thread{};

struct ThreadNumberReturn
{
    uint32_t number = 0;
    ~ThreadNumberReturn()
    {
        if (number != 0)
            ThreadNumbers::Get().GiveBack(number);
    }
};

[[gnu::noinline]] void AskThreadNumber()
{
    thread_local ThreadNumberReturn giveBack;
    CurrentThreadNumber& self = t_thread;
    self.asked = true;
    self.owner = Zel::GetCurrentThreadId();
    self.number = ThreadNumbers::Get().Take(self.owner);
    giveBack.number = self.number;
}

// The calling thread's number when the owner is the calling thread, else 0.
inline uint32_t ThreadNumberFor(uint64_t owner)
{
    if (!t_thread.asked) [[unlikely]]
        AskThreadNumber();
    return t_thread.owner == owner ? t_thread.number : 0;
}

} // namespace

HolvarRecursiveSharedLock::HolvarRecursiveSharedLock(const char*) {}

HolvarRecursiveSharedLock::~HolvarRecursiveSharedLock()
{
    delete[] m_slots.load(std::memory_order_relaxed);
}

void HolvarRecursiveSharedLock::SetMainThreadRetryHook(MainThreadRetryHook hook)
{
    g_mainThreadRetryHook.store(hook);
}

inline bool HolvarRecursiveSharedLock::TryFast(uint64_t owner, bool exclusive)
{
    if (!FitsWord(owner))
        return false;
    uint64_t word = m_word.load(std::memory_order_relaxed);
    for (;;) {
        uint64_t next;
        if ((word & ~kWaitersMask) == 0) {
            // Free. Waiting writers keep new readers out (the section decides
            // whether one may overtake them); a writer takes it.
            if ((word & kWaitersMask) && !exclusive)
                return false;
            next = word | owner | kOneHold | (exclusive ? kExclusiveBit : 0);
        } else if ((word & (kInflatedBit | kThreadsBit)) || (word & kOwnerMask) != owner) {
            return false;
        } else if (exclusive && !(word & kExclusiveBit)) {
            return false; // an upgrade: refused and logged under the section
        } else if ((word & kHoldMask) == kHoldMask) {
            return false;
        } else {
            next = word + kOneHold;
        }
        if (m_word.compare_exchange_weak(word, next, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
}

inline bool HolvarRecursiveSharedLock::TryFastUnlock(uint64_t owner, bool& freed)
{
    if (!FitsWord(owner))
        return false;
    uint64_t word = m_word.load(std::memory_order_relaxed);
    for (;;) {
        if ((word & ~kWaitersMask) == 0 || (word & (kInflatedBit | kThreadsBit)) || (word & kOwnerMask) != owner)
            return false;
        const bool last = (word & kHoldMask) == kOneHold;
        const uint64_t next = last ? word & kWaitersMask : word - kOneHold;
        if (m_word.compare_exchange_weak(word, next, std::memory_order_release, std::memory_order_relaxed)) {
            freed = last;
            return true;
        }
    }
}

inline HolvarRecursiveSharedLock::FastShared HolvarRecursiveSharedLock::TryFastShared(uint32_t thread)
{
    // The slot is read before the word, so that a take in it is granted only
    // when no closing came between the two looks (the closing count differs).
    uint64_t slotSeen = kSlotClosed;
    if (ReaderSlot* slots = m_slots.load(std::memory_order_acquire)) {
        std::atomic<uint64_t>& slot = slots[thread % kSlotCount].value;
        slotSeen = slot.load(std::memory_order_acquire);
        if (!(slotSeen & kSlotClosed) && (slotSeen & kSlotNumberMask) == thread) {
            // A re-entry of a thread that holds in its slot: it stays there.
            if ((slotSeen & kSlotHoldMask) == kSlotHoldMask)
                return kRefused;
            return slot.compare_exchange_strong(slotSeen, slotSeen + kSlotOneHold, std::memory_order_acquire,
                                                std::memory_order_relaxed)
                       ? kGranted
                       : kRefused;
        }
    }
    uint64_t word = m_word.load(std::memory_order_acquire);
    for (;;) {
        uint64_t next;
        bool arrival = true;
        if (word == 0) {
            next = kThreadsBit | thread;
        } else if ((word & kInflatedBit) || !(word & kThreadsBit)) {
            return kRefused;
        } else {
            // A holder adds a hold in its place; a new thread takes the first
            // free place, as the owner table appends.
            uint32_t i = 0;
            while (i < kPlaces && PlaceAt(word, i) != 0 && (PlaceAt(word, i) & kNumberMask) != thread)
                ++i;
            const uint64_t place = i < kPlaces ? PlaceAt(word, i) : 0;
            if (place != 0) {
                if ((place >> 8) + 1 >= kMostPlaceHolds)
                    return kRefused;
                next = word + (kMoreHolds << (kPlaceBits * i));
                arrival = false;
            } else if (i == kPlaces || (word & kCrowdedBit)) {
                // A fifth owner, or any arrival while readers crowd: the map.
                if (word & kSlotsBit)
                    return TrySlotShared(thread, slotSeen) ? kGranted : kRefused;
                return i == kPlaces ? kRefused : kCrowded;
            } else {
                next = word | (uint64_t(thread) << (kPlaceBits * i));
            }
        }
        if (m_word.compare_exchange_strong(word, next, std::memory_order_acquire, std::memory_order_relaxed))
            return kGranted;
        if (arrival && (word & (kInflatedBit | kThreadsBit)) == kThreadsBit) {
            // Another reader's change came first: from now on arrivals take
            // their slots rather than queue on this word.
            if (!(word & kSlotsBit))
                return kCrowded;
            if (!(word & kCrowdedBit))
                m_word.compare_exchange_strong(word, word | kCrowdedBit, std::memory_order_relaxed,
                                               std::memory_order_relaxed);
        }
    }
}

inline bool HolvarRecursiveSharedLock::TryFastSharedUnlock(uint32_t thread, bool& freed)
{
    uint64_t word = m_word.load(std::memory_order_relaxed);
    for (;;) {
        if ((word & kInflatedBit) || !(word & kThreadsBit))
            return false;
        uint32_t i = 0;
        uint32_t used = 0;
        for (uint32_t j = 0; j < kPlaces && PlaceAt(word, j) != 0; ++j) {
            if ((PlaceAt(word, j) & kNumberMask) == thread)
                i = j + 1;
            ++used;
        }
        if (i == 0)
            return false; // not a holder here: refused and logged under the section
        --i;
        const uint64_t place = PlaceAt(word, i);
        uint64_t next;
        if (place >> 8) {
            next = word - (kMoreHolds << (kPlaceBits * i));
        } else {
            // The last place in use moves into the freed one, as in the table.
            const uint32_t last = used - 1;
            next = word & ~(kPlaceMask << (kPlaceBits * i));
            if (i != last) {
                next |= PlaceAt(word, last) << (kPlaceBits * i);
                next &= ~(kPlaceMask << (kPlaceBits * last));
            }
            if (next == kThreadsBit)
                next = 0;
        }
        if (m_word.compare_exchange_weak(word, next, std::memory_order_release, std::memory_order_relaxed)) {
            freed =
                next == 0 || ((next & kSlotsBit) && (next & ~(kSlotsBit | kCrowdedBit)) == kThreadsBit && SlotsEmpty());
            return true;
        }
    }
}

bool HolvarRecursiveSharedLock::TrySlotShared(uint32_t thread, uint64_t slotSeen)
{
    if ((slotSeen & kSlotClosed) || (slotSeen & kSlotNumberMask) != 0)
        return false; // closed, or the slot of another thread with the same pick
    ReaderSlot* slots = m_slots.load(std::memory_order_acquire);
    return slots[thread % kSlotCount].value.compare_exchange_strong(
        slotSeen, slotSeen | thread | kSlotOneHold, std::memory_order_acquire, std::memory_order_relaxed);
}

bool HolvarRecursiveSharedLock::TrySlotUnlock(uint32_t thread, bool& freed)
{
    ReaderSlot* slots = m_slots.load(std::memory_order_acquire);
    if (slots == nullptr)
        return false;
    std::atomic<uint64_t>& slot = slots[thread % kSlotCount].value;
    uint64_t seen = slot.load(std::memory_order_relaxed);
    if ((seen & kSlotClosed) || (seen & kSlotNumberMask) != thread)
        return false;
    const bool last = (seen & kSlotHoldMask) == kSlotOneHold;
    const uint64_t next = last ? seen & kSlotGenMask : seen - kSlotOneHold;
    if (!slot.compare_exchange_strong(seen, next, std::memory_order_release, std::memory_order_relaxed))
        return false; // closed meanwhile: the hold is in the table now
    // While readers crowd the lock, looking at every other slot would pull
    // their lines away from them on each release: the answer is then false.
    freed = last && !(m_word.load(std::memory_order_relaxed) & kCrowdedBit) && SlotsEmpty();
    return true;
}

bool HolvarRecursiveSharedLock::SlotsEmpty() const
{
    const uint64_t word = m_word.load(std::memory_order_acquire);
    if ((word & kInflatedBit) || !(word & kThreadsBit) || PlaceAt(word, 0) != 0)
        return false;
    if (ReaderSlot* slots = m_slots.load(std::memory_order_acquire)) {
        for (uint32_t k = 0; k < kSlotCount; ++k)
            if (slots[k].value.load(std::memory_order_acquire) & (kSlotClosed | kSlotNumberMask))
                return false;
    }
    return true;
}

void HolvarRecursiveSharedLock::Inflate()
{
    uint64_t word = m_word.load(std::memory_order_acquire);
    while (!(word & kInflatedBit)) {
        if (m_word.compare_exchange_weak(word, kInflatedBit, std::memory_order_acq_rel, std::memory_order_acquire)) {
            if (word & kThreadsBit) {
                const ThreadNumbers& numbers = ThreadNumbers::Get();
                for (uint32_t i = 0; i < kPlaces && PlaceAt(word, i) != 0; ++i) {
                    const uint64_t place = PlaceAt(word, i);
                    const int32_t holds = int32_t(place >> 8) + 1;
                    m_owners.Get(numbers.OwnerOf(uint32_t(place & kNumberMask))) = holds;
                    m_holds += holds;
                }
                if (word & kCrowdedBit)
                    m_crowded = true;
                if (word & kSlotsBit) {
                    // Close every slot (counting the closing) and move its
                    // holds into the map, where their owners arrived.
                    ReaderSlot* slots = m_slots.load(std::memory_order_relaxed);
                    for (uint32_t k = 0; k < kSlotCount; ++k) {
                        std::atomic<uint64_t>& slot = slots[k].value;
                        uint64_t seen = slot.load(std::memory_order_relaxed);
                        uint64_t closed;
                        do {
                            const uint64_t gen = ((seen & kSlotGenMask) + (1ull << kSlotGenShift)) & kSlotGenMask;
                            closed = kSlotClosed | gen;
                        } while (!slot.compare_exchange_weak(seen, closed, std::memory_order_acq_rel,
                                                             std::memory_order_relaxed));
                        if ((seen & kSlotClosed) || (seen & kSlotNumberMask) == 0)
                            continue;
                        const int32_t holds = int32_t((seen & kSlotHoldMask) >> 8);
                        m_owners.GetInMap(numbers.OwnerOf(uint32_t(seen & kSlotNumberMask))) = holds;
                        m_holds += holds;
                    }
                }
                m_exclusive = false;
            } else if (word != 0) {
                m_waitingExclusive += static_cast<int32_t>((word & kWaitersMask) >> kWaitersShift);
                const int32_t holds = static_cast<int32_t>((word & kHoldMask) >> 32);
                if (holds != 0) {
                    m_holds = holds;
                    m_exclusive = (word & kExclusiveBit) != 0;
                    m_owners.Get(word & kOwnerMask) = holds;
                }
            }
            return;
        }
    }
}

void HolvarRecursiveSharedLock::Deflate()
{
    m_exclusiveOwner.store(m_exclusive && m_holds != 0 ? m_owners.First() : 0, std::memory_order_relaxed);
    // Waiting writers fit the word beside a lone owner or a free lock.
    if (m_waitingExclusive > kMostWordWaiters)
        return;
    const uint64_t waiters = uint64_t(m_waitingExclusive) << kWaitersShift;
    if (m_holds == 0) {
        m_exclusive = false;
        m_crowded = false;
        m_waitingExclusive = 0;
        m_word.store(waiters, std::memory_order_release);
        return;
    }
    if (waiters == 0 && !m_exclusive && m_owners.MapSize() <= kSlotCount) {
        // Shared threads, each its own owner: back into the word's places and
        // (the map part) their reader slots.
        uint64_t word = kThreadsBit;
        const ThreadNumbers& numbers = ThreadNumbers::Get();
        bool fits = true;
        for (uint32_t i = 0; fits && i < m_owners.InlineUsed(); ++i) {
            const uint64_t owner = m_owners.OwnerAt(i);
            const int32_t holds = m_owners.Get(owner);
            const uint32_t number = holds <= int32_t(kMostPlaceHolds) ? numbers.NumberOf(owner) : 0;
            if (number == 0)
                fits = false;
            word |= (uint64_t(number) | (uint64_t(holds - 1) << 8)) << (kPlaceBits * i);
        }
        uint64_t slotValues[kSlotCount] = {};
        for (uint64_t j = m_owners.InlineUsed(); fits && j < m_owners.Size(); ++j) {
            const uint64_t owner = m_owners.OwnerAt(j);
            const int32_t holds = m_owners.Get(owner);
            const uint32_t number = holds < kMostSlotHolds ? numbers.NumberOf(owner) : 0;
            if (number == 0 || slotValues[number % kSlotCount] != 0)
                fits = false;
            else
                slotValues[number % kSlotCount] = number | (uint64_t(holds) << 8);
        }
        if (fits) {
            ReaderSlot* slots = m_slots.load(std::memory_order_relaxed);
            if (slots == nullptr && (m_owners.MapSize() != 0 || m_crowded)) {
                slots = new ReaderSlot[kSlotCount];
                for (uint32_t k = 0; k < kSlotCount; ++k)
                    slots[k].value.store(kSlotClosed, std::memory_order_relaxed);
                m_slots.store(slots, std::memory_order_release);
            }
            if (slots != nullptr) {
                // Open the slots before the word leaves the section's hands.
                for (uint32_t k = 0; k < kSlotCount; ++k) {
                    const uint64_t gen = slots[k].value.load(std::memory_order_relaxed) & kSlotGenMask;
                    slots[k].value.store(gen | slotValues[k], std::memory_order_release);
                }
                word |= kSlotsBit | (m_crowded ? kCrowdedBit : 0);
            }
            while (m_owners.Size() != 0)
                m_owners.Remove(m_owners.First());
            m_holds = 0;
            m_word.store(word, std::memory_order_release);
            return;
        }
    }
    if (m_owners.Size() != 1)
        return;
    const uint64_t owner = m_owners.First();
    if (!FitsWord(owner) || uint64_t(m_holds) >= (kHoldMask >> 32))
        return;
    const uint64_t word = owner | (uint64_t(m_holds) << 32) | (m_exclusive ? kExclusiveBit : 0) | waiters;
    m_owners.Remove(owner);
    m_crowded = false;
    m_holds = 0;
    m_exclusive = false;
    m_waitingExclusive = 0;
    m_word.store(word, std::memory_order_release);
}

bool HolvarRecursiveSharedLock::SurelyRefused(uint64_t owner) const
{
    const uint64_t word = m_word.load(std::memory_order_relaxed);
    if (word & kInflatedBit) {
        const uint64_t holder = m_exclusiveOwner.load(std::memory_order_relaxed);
        return holder != 0 && holder != owner;
    }
    return (word & kExclusiveBit) && !(word & kThreadsBit) && (word & kOwnerMask) != owner;
}

bool HolvarRecursiveSharedLock::TryLockLocked(uint64_t owner, bool exclusive, bool ignoreWaitingExclusive, bool crowded)
{
    if (m_holds == 0) {
        if (!exclusive && m_waitingExclusive != 0)
            return false;
    } else if (m_owners.Contains(owner)) {
        if (exclusive) {
            if (m_owners.Size() != 1)
                return false;
            if (!m_exclusive) {
                Zel::LogWarning("HolvarRecursiveSharedLock::TryLock> upgrading from shared-lock to exclusive-lock "
                                "would cause deadlock");
                return false;
            }
        }
    } else {
        if (exclusive || m_exclusive)
            return false;
        if (m_waitingExclusive != 0 && !ignoreWaitingExclusive)
            return false;
    }
    ++m_holds;
    if (exclusive)
        m_exclusive = true;
    if (crowded && !exclusive && !m_owners.Contains(owner)) {
        // A reader that met others on the word joins the map part.
        ++m_owners.GetInMap(owner);
        m_crowded = true;
        return true;
    }
    ++m_owners.Get(owner);
    return true;
}

bool HolvarRecursiveSharedLock::TryLock(uint64_t owner, bool exclusive, bool ignoreWaitingExclusive)
{
    bool crowded = false;
    if (!exclusive) {
        if (const uint32_t thread = ThreadNumberFor(owner); thread != 0) {
            const FastShared fast = TryFastShared(thread);
            if (fast == kGranted)
                return true;
            crowded = fast == kCrowded;
        }
    }
    if (TryFast(owner, exclusive))
        return true;
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const bool granted = TryLockLocked(owner, exclusive, ignoreWaitingExclusive, crowded);
    Deflate();
    return granted;
}

bool HolvarRecursiveSharedLock::Lock(uint64_t owner, bool exclusive, int32_t timeoutMs, bool checkDeadlock)
{
    if (TryLock(owner, exclusive, false))
        return true;
    if (timeoutMs == 0)
        return false;

    const bool mainThread = CXIsMainThread();
    uint32_t start = TimerMillis();
    if (exclusive) {
        std::lock_guard<std::mutex> hold(m_section);
        Inflate();
        ++m_waitingExclusive;
        Deflate(); // a lone owner or a free lock keeps the count in the word
    }
    bool ignoreWaitingExclusive = false;
    bool published = false;
    bool granted = false;
    for (int32_t n = 1;; ++n) {
        if (!SurelyRefused(owner) && TryLock(owner, exclusive, ignoreWaitingExclusive)) {
            granted = true;
            break;
        }
        if (checkDeadlock) {
            if (!published) {
                PublishLockWait(this, owner);
                published = true;
            }
            if (HasDeadlock(this, owner, exclusive))
                break;
        }
        // The first 110 retries only give up the time slice; then the pause
        // grows by 1 ms every 10 retries up to 20 ms.
        const int32_t pause = std::max(0, std::min(20, (n - 101) / 10));
        if (pause == 0)
            std::this_thread::yield();
        else
            CXClock::SleepMillis(pause);
        const uint32_t now = TimerMillis();
        if (timeoutMs > 0 && TimerPast(now, start + static_cast<uint32_t>(timeoutMs)))
            break;
        if (mainThread) {
            if (TimerPast(now, start + 15000)) {
                ignoreWaitingExclusive = true;
                start = now;
                if (Zel::PStringPool* pool = Zel::PStringPool::Global())
                    pool->Sweep();
            }
            if (MainThreadRetryHook hook = g_mainThreadRetryHook.load())
                hook();
        }
    }
    if (published)
        UnpublishLockWait(this, owner);
    if (exclusive) {
        std::lock_guard<std::mutex> hold(m_section);
        Inflate();
        --m_waitingExclusive;
        Deflate();
    }
    return granted;
}

bool HolvarRecursiveSharedLock::LockCurrent(bool exclusive, int32_t timeoutMs)
{
    return Lock(Zel::GetCurrentThreadId(), exclusive, timeoutMs, false);
}

bool HolvarRecursiveSharedLock::Unlock(uint64_t owner)
{
    bool freed = false;
    if (const uint64_t word = m_word.load(std::memory_order_relaxed); word & kThreadsBit) {
        if (const uint32_t thread = ThreadNumberFor(owner); thread != 0) {
            if ((word & kSlotsBit) && TrySlotUnlock(thread, freed))
                return freed;
            if (TryFastSharedUnlock(thread, freed))
                return freed;
        }
    } else if (TryFastUnlock(owner, freed)) {
        return freed;
    }
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const bool result = UnlockLocked(owner);
    Deflate();
    return result;
}

bool HolvarRecursiveSharedLock::UnlockLocked(uint64_t owner)
{
    if (!m_owners.Contains(owner)) {
        // Lowering another owner's holds would free the lock under them.
        Zel::LogWarning("HolvarRecursiveSharedLock::Unlock> owner %llu holds no lock; unlock refused",
                        static_cast<unsigned long long>(owner));
        return false;
    }
    --m_holds;
    int32_t& count = m_owners.Get(owner);
    if (--count <= 0)
        m_owners.Remove(owner);
    if (m_holds == 0) {
        m_exclusive = false;
        return true;
    }
    return false;
}

bool HolvarRecursiveSharedLock::UnlockCurrent()
{
    return Unlock(Zel::GetCurrentThreadId());
}

uint64_t HolvarRecursiveSharedLock::FirstHolder()
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_owners.First();
    Deflate();
    return answer;
}

bool HolvarRecursiveSharedLock::IsExclusive()
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_exclusive;
    Deflate();
    return answer;
}

int32_t HolvarRecursiveSharedLock::Holds()
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_holds;
    Deflate();
    return answer;
}

int32_t HolvarRecursiveSharedLock::HoldsOf(uint64_t owner)
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_owners.Contains(owner) ? m_owners.Get(owner) : 0;
    Deflate();
    return answer;
}

int32_t HolvarRecursiveSharedLock::WaitingExclusive()
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_waitingExclusive;
    Deflate();
    return answer;
}

bool HolvarRecursiveSharedLock::IsHeldBy(uint64_t owner)
{
    std::lock_guard<std::mutex> hold(m_section);
    Inflate();
    const auto answer = m_owners.Contains(owner);
    Deflate();
    return answer;
}
