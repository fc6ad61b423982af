/*
 * Applies the steps of a route merge to one world's object list. Layer edits are passed on to the
 * list itself, while moves and id changes go through its items one by one. OffsetIds and WriteList
 * share a flag: once an id could not be moved, writing is refused, so offsets have to come before
 * the write. ReadList takes in what WriteList produced, a count followed by records, and adds it
 * to what the list already holds.
 */
#include "merge/ObjectsMergeItems.h"

#include "Objects.h"
#include "coordinates/WorldCoordinate.h"
#include "objects/MapKindBase.h"
#include "streams/CXStream.h"

#include <utility>
#include <vector>

namespace
{

std::vector<MapKindBase*> MapObjectsOf(WorldList& list)
{
    // The objects are gathered first, so callers change them only after the walk over the list has
    // ended. Items of other types are skipped.
    std::vector<MapKindBase*> objects;
    list.ForEach([&](WorldListItem* item) {
        if (auto* object = dynamic_cast<MapKindBase*>(item))
            objects.push_back(object);
    });
    return objects;
}

} // namespace

void ObjectsMergeItems::DeleteLayerItems(uint8_t layer)
{
    m_objects.DeleteLayer(layer);
}

void ObjectsMergeItems::RenumberLayers(const MergeLayerPlan::Table& newIds)
{
    uint16_t map[256];
    // Layers without a new number get the marker 0x8000, which lies outside the layer ids 0..255;
    // a layer with new number 5 simply gets 5.
    for (size_t i = 0; i < 256; ++i)
        map[i] = newIds[i] < 0 ? uint16_t(0x8000u) : uint16_t(newIds[i]);
    m_objects.RemapLayers(map, nullptr);
}

void ObjectsMergeItems::Translate(float dx, float dy)
{
    for (MapKindBase* object : MapObjectsOf(m_objects.GetList()))
    {
        WorldCoordinate at = object->GetPosition();
        at.TranslateXYZ(dx, dy, 0.0f);
        at.Normalise();
        object->StorePosition(at);
    }
}

uint32_t ObjectsMergeItems::GetListSize(List list) const
{
    return list == kObjects ? m_objects.GetList().GetIdBound() : 0;
}

void ObjectsMergeItems::OffsetIds(List list, uint32_t offset)
{
    if (list != kObjects || offset == 0)
        return;
    // An offset of 7 becomes 8, so id 5 goes to 13 and stays odd.
    offset += offset & 1u;
    WorldList& items = m_objects.GetList();
    std::vector<std::pair<WorldListItem*, uint32_t>> moved;
    items.ForEach([&](WorldListItem* item) { moved.emplace_back(item, item->GetId()); });
    // All items leave the list before the first one returns. With an offset of 4 and ids 2 and 6,
    // item 2 would otherwise find id 6 still taken.
    for (const auto& [item, id] : moved)
        items.Remove(item);
    for (const auto& [item, id] : moved)
    {
        if (id < WorldList::kMaxId - offset && items.AddWithId(item, id + offset))
            continue;
        // The object goes back to its old id. If an object moved earlier has taken that id, this
        // one can't return and is deleted, as the list no longer holds it.
        m_offsetFailed = true;
        if (!items.AddWithId(item, id))
            delete item;
    }
}

bool ObjectsMergeItems::WriteList(List list, CXStream& stream)
{
    if (list != kObjects)
        return true;
    if (m_offsetFailed)
        return false;
    const uint32_t count = uint32_t(MapObjectsOf(m_objects.GetList()).size());
    if (stream.Write(&count, sizeof count) != sizeof count)
        return false;
    m_objects.GetList().SaveItems(stream, Objects::kCategoryMapObject, Objects::kCategoryMapObject);
    return true;
}

bool ObjectsMergeItems::ReadList(List list, CXStream& stream)
{
    if (list != kObjects)
        return true;
    uint32_t count = 0;
    if (stream.ReadBytes(&count, sizeof count) != sizeof count)
        return false;
    WorldList& items = m_objects.GetList();
    const uint32_t before = items.CountItems();
    items.Load(stream, false, 0);
    // The count is compared with the one before loading: 10 items and a stream naming 5 need at
    // least 15 afterwards.
    return items.CountItems() >= before + count;
}
