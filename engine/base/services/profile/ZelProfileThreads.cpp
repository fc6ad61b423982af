/*
 * Hands each recording thread a small index per recorder and keeps the names shown for them. The
 * index lives in a thread-local slot, so ProfileThreadIndexFor takes the lock only in Assign, when
 * the slot is still empty. Fresh indexes go out first, then released ones. A thread's name should
 * be set before its first recording, because the display name is copied when a fresh index is
 * assigned and not updated afterwards.
 */
#include "profile/ZelProfileThreads.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "sync/ThreadSlotRegistry.h"
#include "sync/ZelCriticalSection.h"
#include "sync/ZelScopedLock.h"
#include "threads/ZelThread.h"
#include "system/ZelThreadId.h"

namespace Zel {

namespace {

struct IndexTable
{
    // Only grows, also when threads exit. It is atomic because ProfileThreadCount reads it without
    // the lock.
    std::atomic<int32_t> handedOut{0};
    int32_t limit = 0;
    uint32_t slot = 0;
    PString names[ProfileMaxThreads];
    // Released indexes, oldest first.
    int32_t released[ProfileMaxThreads] = {};
    // The released indexes form a ring: with the first at 31 and two waiting, they sit at places
    // 31 and 0, and the next one goes to (31 + 2) % 32 = 1.
    int32_t releasedFirst = 0;
    int32_t releasedCount = 0;
};

struct ThreadTables
{
    CriticalSection lock{"ProfileThreads"};
    IndexTable tables[ProfileRecorderCount];
    std::map<uint32_t, std::string> names;
    int32_t unnamedCounter = 0;

    ThreadTables()
    {
        // The comma operator makes Get() run before the slots are read.
        const uint32_t* slots = (ThreadSlotRegistry::Get(), ThreadSlotRegistry::WellKnownSlots());
        tables[ProfileRecorderPoints].limit = ProfileMaxThreads;
        tables[ProfileRecorderPoints].slot = slots[ThreadSlotRegistry::ProfilePtIndex];
        tables[ProfileRecorderTrace].limit = ProfileMaxThreads;
        tables[ProfileRecorderTrace].slot = slots[ThreadSlotRegistry::ProfileTraceIndex];
        tables[ProfileRecorderRender].limit = ProfileMaxRenderThreads;
        tables[ProfileRecorderRender].slot = slots[ThreadSlotRegistry::ProfileRenderIndex];
    }
};

// Never destroyed: threads may still end (and release their indexes) while
// the process exits.
ThreadTables& Tables()
{
    static ThreadTables* tables = new ThreadTables;
    return *tables;
}

// Negative until the thread first asks for a name without having one; it then keeps its number for
// later requests.
thread_local int32_t t_externalNumber = -1;

// The index is stored in the pointer value itself, so an empty slot reads as 0. That is why real
// indexes start at 1.
int32_t SlotValue(uint32_t slot)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(ThreadSlotRegistry::GetValue(slot)));
}

void SetSlotValue(uint32_t slot, int32_t value)
{
    ThreadSlotRegistry::SetValue(slot, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

// Assign calls this while holding the lock, and ProfileThreadName takes the same lock again, so
// the lock has to admit its owner a second time.
PString DisplayName()
{
    if (Thread* thread = Thread::GetCurrent())
        return thread->GetName();
    return ProfileThreadName();
}

int32_t Assign(IndexTable& table)
{
    ThreadTables& all = Tables();
    ScopedLock hold(all.lock);
    int32_t value = SlotValue(table.slot);
    if (value != 0)
        return value;
    if (table.handedOut.load() < table.limit) {
        const PString name = DisplayName();
        value = table.handedOut.fetch_add(1) + 1;
        table.names[value - 1] = name;
    } else if (table.releasedCount > 0) {
        // The index keeps the display name it had.
        value = table.released[table.releasedFirst];
        table.releasedFirst = (table.releasedFirst + 1) % ProfileMaxThreads;
        table.releasedCount -= 1;
    } else {
        value = -1;
    }
    // A refusal is stored as well: the -1 is not zero, so later calls return it at once without
    // taking the lock, even if an index has been released since.
    SetSlotValue(table.slot, value);
    return value;
}

} // namespace

int32_t ProfileThreadLimit(ProfileRecorder recorder)
{
    return recorder == ProfileRecorderRender ? ProfileMaxRenderThreads : ProfileMaxThreads;
}

int32_t ProfileThreadIndexFor(ProfileRecorder recorder)
{
    if (recorder < 0 || recorder >= ProfileRecorderCount)
        return -1;
    IndexTable& table = Tables().tables[recorder];
    const int32_t value = SlotValue(table.slot);
    return value != 0 ? value : Assign(table);
}

int32_t ProfileThreadIndex(uint32_t slot)
{
    ThreadTables& all = Tables();
    for (int32_t r = 0; r < ProfileRecorderCount; ++r) {
        if (all.tables[r].slot == slot)
            return ProfileThreadIndexFor(static_cast<ProfileRecorder>(r));
    }
    return -1;
}

void ProfileRegisterThread()
{
    for (int32_t r = 0; r < ProfileRecorderCount; ++r)
        ProfileThreadIndexFor(static_cast<ProfileRecorder>(r));
}

void ProfileThreadExit()
{
    ThreadTables& all = Tables();
    ScopedLock hold(all.lock);
    for (IndexTable& table : all.tables) {
        // A refused thread holds -1, which must not enter the ring, but its slot is still cleared.
        const int32_t value = SlotValue(table.slot);
        // Only a real index goes back, and only once: the slot is emptied.
        if (value > 0 && table.releasedCount < ProfileMaxThreads) {
            table.released[(table.releasedFirst + table.releasedCount) % ProfileMaxThreads] = value;
            table.releasedCount += 1;
        }
        if (value != 0)
            SetSlotValue(table.slot, 0);
    }
    all.names.erase(GetCurrentThreadId());
}

void ProfileSetThreadName(const char* name)
{
    ThreadTables& all = Tables();
    ScopedLock hold(all.lock);
    // A null name is recorded as an empty one, and the entry then keeps the thread from being
    // given an external number.
    all.names[GetCurrentThreadId()] = name ? name : "";
}

PString ProfileThreadName()
{
    ThreadTables& all = Tables();
    ScopedLock hold(all.lock);
    auto found = all.names.find(GetCurrentThreadId());
    if (found != all.names.end())
        return PString(found->second.c_str());
    if (t_externalNumber < 0)
        t_externalNumber = all.unnamedCounter++;
    char text[32];
    // The width is a minimum: 7 gives "external-07" and 100 gives "external-100".
    std::snprintf(text, sizeof text, "external-%02d", t_externalNumber);
    return PString(text);
}

void ProfileThreadHook(int32_t event, const char* name)
{
    if (event == 1)
        ProfileSetThreadName(name);
    else if (event == 0)
        ProfileThreadExit();
}

int32_t ProfileThreadCount(ProfileRecorder recorder)
{
    if (recorder < 0 || recorder >= ProfileRecorderCount)
        return 0;
    return Tables().tables[recorder].handedOut.load();
}

PString ProfileThreadDisplayName(ProfileRecorder recorder, int32_t index)
{
    if (recorder < 0 || recorder >= ProfileRecorderCount)
        return PString();
    ThreadTables& all = Tables();
    ScopedLock hold(all.lock);
    const IndexTable& table = all.tables[recorder];
    if (index < 1 || index > table.handedOut.load())
        return PString();
    return table.names[index - 1];
}

} // namespace Zel
