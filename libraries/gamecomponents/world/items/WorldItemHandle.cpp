#include "items/WorldItemHandle.h"

#include "items/WorldItemRegistry.h"
#include "items/WorldList.h"

WorldItemHandle* WorldItemHandle::Acquire(WorldListItem* item)
{
    if (!item || !item->GetList())
        return nullptr;
    if (WorldItemHandle* handle = WorldItemRegistry::Find(item)) {
        ++handle->count;
        return handle;
    }
    auto* handle = new WorldItemHandle{item->GetList(), item->GetId(), 1};
    WorldItemRegistry::Set(item, handle);
    item->GetList()->CountHandle();
    return handle;
}

void WorldItemHandle::Drop(WorldItemHandle* handle)
{
    if (!handle || --handle->count > 0)
        return;
    if (WorldListItem* item = handle->list->GetItem(handle->id))
        if (WorldItemRegistry::Find(item) == handle)
            WorldItemRegistry::Erase(item);
    // Also when an item stands at the id again: undo placed it there over
    // the reservation, which must not outlive the handle that made it.
    if (handle->list->IsReserved(handle->id))
        handle->list->UnreserveId(handle->id);
    handle->list->UncountHandle();
    delete handle;
}

void WorldItemHandle::Rebind()
{
    WorldListItem* item = list->GetItem(id);
    if (item && !WorldItemRegistry::Find(item))
        WorldItemRegistry::Set(item, this);
}
