#pragma once

struct WorldItemHandle;
class WorldListItem;

// The process-wide map from item to the counted handle that names its id for
// undo (the handle may be null once released). A list reserves the id of an
// item with a live handle when the item leaves it, so undo can bring the item
// back under the same id. Every access takes the registry's one mutex; that
// mutex is the innermost lock of world code.
class WorldItemRegistry
{
public:
    // The item's handle; null when the item is absent or its handle was released.
    static WorldItemHandle* Find(const WorldListItem* item);
    // Whether the item has an entry at all (even with a null handle).
    static bool Contains(const WorldListItem* item);
    // Adds the item when absent, then stores the handle (which may be null).
    static void Set(const WorldListItem* item, WorldItemHandle* handle);
    static void Erase(const WorldListItem* item);
    // Whether the item holds a live (non-null) handle; the decision a list's
    // Remove takes about reserving the id, made under the registry mutex.
    static bool HasLiveHandle(const WorldListItem* item) { return Find(item) != nullptr; }
};
