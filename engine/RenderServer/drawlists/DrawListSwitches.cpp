/*
 * Keeps a process-wide table pairing each registered name with an on/off flag at the same index.
 * Names are searched and appended under one mutex, while IsOn reads just the atomic flag without
 * it. Callers register once, keep the index and pass it to IsOn when they draw.
 */
#include "drawlists/DrawListSwitches.h"

#include "drawlists/ClientHackDrawList.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace E2 {

namespace {

struct DrawListSwitchTable
{
    std::mutex lock;
    std::vector<std::string> names;
    // Fixed storage, so a reader never sees an entry move.
    std::atomic<uint8_t> enabled[256] = {};
};

// Made on first use and never deleted, so code that runs during static destruction can still read
// a switch.
DrawListSwitchTable& DrawListSwitchStore()
{
    static DrawListSwitchTable* table = new DrawListSwitchTable();
    return *table;
}

// Under the table's lock.
int32_t DrawListSwitchIndex(const DrawListSwitchTable& table, const char* name)
{
    for (size_t i = 0; i < table.names.size(); ++i)
        if (table.names[i] == name)
            return int32_t(i);
    return -1;
}

} // namespace

int32_t DrawListSwitches::Register(const char* name)
{
    if (!name)
        return -1;
    DrawListSwitchTable& table = DrawListSwitchStore();
    std::lock_guard<std::mutex> hold(table.lock);
    if (const int32_t existing = DrawListSwitchIndex(table, name); existing >= 0)
        return existing;
    // The table holds 256 names. One more new name gets -1, which IsOn reads as off, so a list
    // left with that index draws nothing.
    if (table.names.size() >= sizeof table.enabled / sizeof table.enabled[0])
        return -1;
    table.names.emplace_back(name);
    const int32_t index = int32_t(table.names.size() - 1);
    // The slots start at 0, so a new name has to be switched on here. With three names present the
    // fourth lands at index 3.
    table.enabled[index].store(1);
    return index;
}

int32_t DrawListSwitches::Find(const char* name)
{
    if (!name)
        return -1;
    DrawListSwitchTable& table = DrawListSwitchStore();
    std::lock_guard<std::mutex> hold(table.lock);
    return DrawListSwitchIndex(table, name);
}

bool DrawListSwitches::IsOn(int32_t index)
{
    DrawListSwitchTable& table = DrawListSwitchStore();
    // The bound is the array size, not the name count, because reading the names would need the
    // lock. A slot without a name still holds 0 and reads as off.
    return index >= 0 && index < int32_t(sizeof table.enabled / sizeof table.enabled[0]) &&
           table.enabled[index].load(std::memory_order_relaxed) != 0;
}

void DrawListSwitches::Set(int32_t index, bool on)
{
    DrawListSwitchTable& table = DrawListSwitchStore();
    std::lock_guard<std::mutex> hold(table.lock);
    // Bounded by the name count, so a slot cannot be switched before its name is registered.
    if (index >= 0 && index < int32_t(table.names.size()))
        table.enabled[index].store(on ? 1 : 0);
}

int32_t DrawListSwitches::Count()
{
    DrawListSwitchTable& table = DrawListSwitchStore();
    std::lock_guard<std::mutex> hold(table.lock);
    return int32_t(table.names.size());
}

std::string DrawListSwitches::NameOf(int32_t index)
{
    DrawListSwitchTable& table = DrawListSwitchStore();
    std::lock_guard<std::mutex> hold(table.lock);
    return index >= 0 && index < int32_t(table.names.size()) ? table.names[size_t(index)] : std::string();
}

void DrawListSwitches::RegisterListNames()
{
    // The order decides the indices: on an empty table "AlphaCoverage" gets 0 and "OpaqueDrawList"
    // 6. A name registered earlier keeps the index it has.
    for (const char* name :
         {"AlphaCoverage", "DistanceSort", "PFX", "DecalDrawList", "Depth Opaque", "Depth Masked", "OpaqueDrawList"})
        Register(name);
    for (int32_t p = 0; p < ClientHackDrawList::kPriorities; ++p)
        Register(ClientHackDrawList::PriorityName(p));
    for (const char* name : {"PrepassDrawList", "Terrain FirstPass", "Terrain SubsequentPass"})
        Register(name);
}

} // namespace E2
