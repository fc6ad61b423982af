/*
 * Tests a drag against the two list types it understands and copies out the KUIDs. A null drag
 * fails both casts and gives an empty list.
 */
#include "windows/DraggedAssets.h"

#include "droplist/DLEntryList.h"
#include "grids/DLTextures.h"

std::vector<KUID> DraggedAssets(DragData* drag, const IElement* except)
{
    std::vector<KUID> dropped;
    if (auto* entries = dynamic_cast<DLDragData<DLEntry>*>(drag)) {
        // Both sides are compared as IElement pointers; a null `except` excludes no list.
        if (except && static_cast<const IElement*>(entries->sourceList) == except)
            return dropped;
        for (const DLEntry* entry : entries->items)
            if (entry && !entry->asset.IsNull())
                dropped.push_back(entry->asset);
    } else if (auto* textures = dynamic_cast<DLDragData<DLTexturesItem>*>(drag)) {
        for (const DLTexturesItem* item : textures->items)
            if (item && !item->kuid.IsNull())
                dropped.push_back(item->kuid);
    }
    return dropped;
}
