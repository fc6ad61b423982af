/*
 * Keeps two process-wide tables that let one thread act as another's lock owner. BeginCallOnBehalf
 * links a thread to a key and the key to the caller; LockOwnerForThread follows such links until
 * none is left; EndCallOnBehalf, given the same two ids, takes them out again. The tables are read
 * and changed under one mutex, and lentCount lets look-ups skip it while nothing is lent.
 */
#include "sync/HolvarLockOwner.h"

#include "system/ZelThreadId.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

struct ThreadCallKey
{
    uint64_t thread;
    int32_t key;
};

struct CallKeyOwner
{
    int32_t key;
    uint64_t owner;
};

struct Identities
{
    std::mutex section;
    std::vector<ThreadCallKey> threadCallKeys;
    std::vector<CallKeyOwner> callKeyOwners;
    // The size of threadCallKeys, written under the section: while no thread
    // acts for another, every thread is its own owner and look-ups (two for
    // every lock taken and given back) need not queue on the section.
    std::atomic<size_t> lentCount{0};
};

Identities& Tables()
{
    // Never deleted, so look-ups made during static destruction still find the tables.
    static Identities* tables = new Identities;
    return *tables;
}

template <typename V, typename P>
typename V::iterator FindIf(V& v, P p)
{
    for (auto it = v.begin(); it != v.end(); ++it)
        if (p(*it))
            return it;
    return v.end();
}

// Removal moves the last entry into the gap.
template <typename V>
void EraseUnordered(V& v, typename V::iterator it)
{
    // The iterator must point at an entry, so callers rule out end() first. Order is not kept, and
    // iterators into the table are stale afterwards.
    if (it != v.end() - 1)
        *it = v.back();
    v.pop_back();
}

} // namespace

int32_t LockOwnerCallKey(uint64_t caller)
{
    // Caller 0x1234 gives the bit pattern 0x80001234. The top bit keeps a key from being 0, the
    // value the tables use for "none".
    return static_cast<int32_t>(static_cast<uint32_t>(caller) | 0x80000000u);
}

uint64_t LockOwnerForThread(uint64_t thread)
{
    Identities& t = Tables();
    if (t.lentCount.load(std::memory_order_acquire) == 0)
        return thread;
    std::lock_guard<std::mutex> hold(t.section);
    // Lent identities never form cycles (BeginCallOnBehalf refuses them); the
    // bound only keeps a damaged table from hanging the caller.
    for (size_t guard = 0; guard <= t.threadCallKeys.size(); ++guard) {
        auto k = FindIf(t.threadCallKeys, [&](const ThreadCallKey& e) { return e.thread == thread; });
        if (k == t.threadCallKeys.end() || k->key == 0)
            break;
        const int32_t key = k->key;
        auto o = FindIf(t.callKeyOwners, [&](const CallKeyOwner& e) { return e.key == key; });
        if (o == t.callKeyOwners.end() || o->owner == 0)
            break;
        thread = o->owner;
    }
    return thread;
}

uint64_t LockOwnerForCurrentThread()
{
    return LockOwnerForThread(Zel::GetCurrentThreadId());
}

bool BeginCallOnBehalf(uint64_t thread, uint64_t caller)
{
    // Equal final owners mean there is nothing to lend, or that the link would close a loop: when
    // 5 already acts for 3, lending 5's identity to 3 is refused. The test runs before the mutex
    // is taken because LockOwnerForThread locks it too and it is not recursive.
    if (LockOwnerForThread(thread) == LockOwnerForThread(caller))
        return false;
    const int32_t key = LockOwnerCallKey(caller);
    Identities& t = Tables();
    std::lock_guard<std::mutex> hold(t.section);
    auto k = FindIf(t.threadCallKeys, [&](const ThreadCallKey& e) { return e.thread == thread; });
    if (k == t.threadCallKeys.end()) {
        t.threadCallKeys.push_back(ThreadCallKey{thread, 0});
        k = t.threadCallKeys.end() - 1;
    }
    if (k->key == 0)
        k->key = key;
    auto o = FindIf(t.callKeyOwners, [&](const CallKeyOwner& e) { return e.key == key; });
    if (o == t.callKeyOwners.end()) {
        t.callKeyOwners.push_back(CallKeyOwner{key, 0});
        o = t.callKeyOwners.end() - 1;
    }
    if (o->owner == 0)
        o->owner = caller;
    // Published after both entries are in place; a count above 0 sends look-ups to the mutex.
    t.lentCount.store(t.threadCallKeys.size(), std::memory_order_release);
    return true;
}

void EndCallOnBehalf(uint64_t thread, uint64_t caller)
{
    const int32_t key = LockOwnerCallKey(caller);
    Identities& t = Tables();
    std::lock_guard<std::mutex> hold(t.section);
    auto k = FindIf(t.threadCallKeys, [&](const ThreadCallKey& e) { return e.thread == thread; });
    if (k != t.threadCallKeys.end() && k->key == key)
        EraseUnordered(t.threadCallKeys, k);
    auto o = FindIf(t.callKeyOwners, [&](const CallKeyOwner& e) { return e.key == key; });
    if (o != t.callKeyOwners.end() && o->owner == caller)
        EraseUnordered(t.callKeyOwners, o);
    t.lentCount.store(t.threadCallKeys.size(), std::memory_order_release);
}
