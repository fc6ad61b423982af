/*
 * Maps items to their undo handles in one process-wide table, holding the mutex for a single map
 * operation per method. The handle's own count is not covered by that lock.
 */
#include "items/WorldItemRegistry.h"

#include "sync/CXMutex.h"

#include <map>

namespace {

struct Registry
{
    CXMutex mutex;
    std::map<const WorldListItem*, WorldItemHandle*> entries;
};

// Made on first use and kept to the end, so that items destroyed by exit
// handlers still find it.
Registry& TheRegistry()
{
    static Registry* registry = new Registry();
    return *registry;
}

} // namespace

WorldItemHandle* WorldItemRegistry::Find(const WorldListItem* item)
{
    Registry& r = TheRegistry();
    CXMutex::Hold hold(r.mutex);
    const auto it = r.entries.find(item);
    return it == r.entries.end() ? nullptr : it->second;
}

bool WorldItemRegistry::Contains(const WorldListItem* item)
{
    Registry& r = TheRegistry();
    CXMutex::Hold hold(r.mutex);
    return r.entries.count(item) != 0;
}

void WorldItemRegistry::Set(const WorldListItem* item, WorldItemHandle* handle)
{
    Registry& r = TheRegistry();
    CXMutex::Hold hold(r.mutex);
    // Overwrites an existing entry; a null handle stays as an entry, which Contains reports and
    // Find cannot tell from absence.
    r.entries[item] = handle;
}

void WorldItemRegistry::Erase(const WorldListItem* item)
{
    Registry& r = TheRegistry();
    CXMutex::Hold hold(r.mutex);
    r.entries.erase(item);
}
