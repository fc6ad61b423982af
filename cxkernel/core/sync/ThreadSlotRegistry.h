#pragma once

#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Zel {
class CriticalSection;
}

// Gives each named per-thread value its own thread-local slot, allocated on
// first request. One process-wide registry; the engine's thread index and the
// profiler's per-thread cursors live in slots it hands out.
class ThreadSlotRegistry
{
public:
    // The slots made at construction, in this order; their indices are in
    // WellKnownSlots() for the engine's threads and profiler to read directly.
    enum WellKnown : uint32_t
    {
        ThreadIndex,
        ProfilePtIndex,
        ProfileTraceIndex,
        ProfileRenderIndex,
        QuickTimerIndex,
        WellKnownCount
    };

    ThreadSlotRegistry(const ThreadSlotRegistry&) = delete;
    ThreadSlotRegistry& operator=(const ThreadSlotRegistry&) = delete;
    ~ThreadSlotRegistry();

    // Constructed on the first call, destroyed at process exit.
    static ThreadSlotRegistry& Get();
    static const uint32_t* WellKnownSlots();

    // The slot of an interned name (same pool entry, same slot); a new slot
    // for a name not seen before. 0xFFFFFFFF when the system has no slot left.
    uint32_t GetSlot(const Zel::PString& name);
    static void* GetValue(uint32_t index);
    static void SetValue(uint32_t index, void* value);

    uint32_t SlotCount() const;

private:
    ThreadSlotRegistry();

    struct Slot
    {
        Zel::PString name;
        uint32_t index;
    };

    std::unique_ptr<Zel::CriticalSection> m_lock;
    std::vector<Slot> m_slots;
};
