/*
 * Maps names to pthread thread-specific keys and reads or writes the calling thread's value under
 * a key. The single registry is built on the first Get, and its constructor claims the well-known
 * slots. The slot list is guarded by m_lock; values need no lock because each thread sees its own.
 */
#include "sync/ThreadSlotRegistry.h"

#include "system/VoskLog.h"
#include "sync/ZelCriticalSection.h"
#include "sync/ZelScopedLock.h"

#include <pthread.h>

namespace {

constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
constexpr size_t kGrowth = 128;

uint32_t g_wellKnown[ThreadSlotRegistry::WellKnownCount] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot};

} // namespace

ThreadSlotRegistry::ThreadSlotRegistry() : m_lock(std::make_unique<Zel::CriticalSection>("ThreadSlotRegistry"))
{
    static const char* const names[WellKnownCount] = {"ThreadIndex", "ProfilePtIndex", "ProfileTraceIndex",
                                                      "ProfileRenderIndex", "QuickTimerIndex"};
    for (uint32_t i = 0; i < WellKnownCount; ++i)
        g_wellKnown[i] = GetSlot(Zel::PString(names[i]));
}

ThreadSlotRegistry::~ThreadSlotRegistry()
{
    {
        Zel::ScopedLock hold(*m_lock);
        for (const Slot& slot : m_slots)
            pthread_key_delete(pthread_key_t(slot.index));
        for (uint32_t& index : g_wellKnown)
            index = kNoSlot;
    }
    m_slots.clear();
}

ThreadSlotRegistry& ThreadSlotRegistry::Get()
{
    static ThreadSlotRegistry registry;
    return registry;
}

const uint32_t* ThreadSlotRegistry::WellKnownSlots()
{
    // Called for its effect: the constructor fills g_wellKnown, which holds kNoSlot until then.
    Get();
    return g_wellKnown;
}

uint32_t ThreadSlotRegistry::GetSlot(const Zel::PString& name)
{
    // Held over both search and creation, so two threads asking for one new name get the same key.
    Zel::ScopedLock hold(*m_lock);
    for (const Slot& slot : m_slots)
        if (slot.name == name)
            return slot.index;
    pthread_key_t key;
    // No destructor is registered, so values are not freed when a thread ends. A failed name is
    // not stored, and a later call tries again.
    if (pthread_key_create(&key, nullptr) != 0) {
        VoskLog::LogToCurrent(3, "ThreadSlotRegistry::GetSlot> no thread-local slot left");
        return kNoSlot;
    }
    // Capacity grows in steps of 128: size 0 reserves 128, size 128 reserves 256.
    if (m_slots.size() == m_slots.capacity())
        m_slots.reserve((m_slots.size() / kGrowth + 1) * kGrowth);
    m_slots.push_back(Slot{name, uint32_t(key)});
    return uint32_t(key);
}

void* ThreadSlotRegistry::GetValue(uint32_t index)
{
    return pthread_getspecific(pthread_key_t(index));
}

void ThreadSlotRegistry::SetValue(uint32_t index, void* value)
{
    pthread_setspecific(pthread_key_t(index), value);
}

uint32_t ThreadSlotRegistry::SlotCount() const
{
    Zel::ScopedLock hold(*m_lock);
    return uint32_t(m_slots.size());
}
