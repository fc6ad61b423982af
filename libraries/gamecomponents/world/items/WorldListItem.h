#pragma once

#include "coordinates/WorldBox.h"
#include "items/WorldBaseItem.h"
#include "spec/MarrowinSpec.h" // IdentifiableType, the root of run-time kind tests

#include <cstdint>

class WorldList;

inline constexpr uint32_t kWorldNoId = 0xFFFFFFFF;

// An item held in a world list under a 32-bit id (even ids for the route,
// odd ids for the session). The list, not the item, decides the id; the item
// only remembers it. Deleting an item takes it out of its list.
class WorldListItem : public WorldBaseItem, public WorldFactoryItem, public IdentifiableType
{
public:
    WorldListItem() = default;
    WorldListItem(const WorldListItem&) = delete;
    WorldListItem& operator=(const WorldListItem&) = delete;
    // Leaves its list, then the item registry.
    ~WorldListItem() override;

    virtual KUID GetAssetKUID() const { return KUID::Null(); }
    // The base has no extent: an empty box.
    virtual void GetBounds(WorldBox& box) const { box.InitEmpty(); }
    // Called with the list and id already set, respectively still set.
    virtual void OnAddToList() {}
    virtual void OnRemoveFromList() {}

    // Moves the item to another id of its list; true at once when it already
    // has it. False (and the item out of its list) when the id is taken.
    bool ChangeId(uint32_t newId);
    // Re-registers the item's bounds in its list's spatial index, if any.
    void UpdateSpatialIndex();

    WorldList* GetList() const { return m_list; }
    uint32_t GetId() const { return m_id; }

private:
    friend class WorldList;
    WorldList* m_list = nullptr;
    uint32_t m_id = kWorldNoId;
};
