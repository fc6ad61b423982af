#pragma once

#include <cstdint>

class WorldList;
class WorldListItem;

// A counted name for one list item's id, taken by undo steps so that an item
// they refer to comes back under the same id after it was deleted. A list
// item has at most one handle, found through the WorldItemRegistry; while the
// handle lives, a list that loses the item keeps its id reserved.
//
// The list must outlive its handles. World thread only (the registry it
// touches has its own lock).
struct WorldItemHandle
{
    WorldList* list = nullptr;
    uint32_t id = 0;
    int32_t count = 0;

    // The item's handle with one more reference: its registered one, or a new
    // one counted by the list. Null when the item is in no list.
    static WorldItemHandle* Acquire(WorldListItem* item);
    // One reference less; the last one releases the handle: the item at its
    // id (if any) forgets it and the id is no longer reserved either way.
    static void Drop(WorldItemHandle* handle);
    // After undo made the item again: the item now at the id, when it has no
    // handle, takes this one.
    void Rebind();
};
