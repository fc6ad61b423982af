/*
 * Routes world-item service calls by the item's dynamic type. A MapObjectStub or MapObject is
 * mostly handled here, and other items are passed to the wrapped services in m_inner; without
 * those, a call does nothing or gives null or false. Construct has no item yet, so it decides by
 * the kind's createsClass instead. A stub's placement setters store every new value first and then
 * call OnPlacementChanged once, while a full object takes its values through its own setters.
 */
#include "MapObjectItemServices.h"

#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "MapObjectStub.h"
#include "manager/KOBSpecLookup.h"
#include "objects/MapKindWorld.h"
#include "text/CXString.h"

namespace MapObjectItemServicesLocal {

// The filter handed to the asset lookup. A null spec is answered with false, because dynamic_cast
// of null gives null.
bool IsSceneryAssetSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const MapObjectAssetSpec*>(spec) != nullptr;
}

} // namespace MapObjectItemServicesLocal

SpecReference MapObjectItemServices::FindSceneryDefault(const KUID& kuid)
{
    // Starts as a null reference, so a null KUID is answered without any lookup.
    SpecReference spec;
    if (kuid.IsNull())
        return spec;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &MapObjectItemServicesLocal::IsSceneryAssetSpec, false, false);
    return spec;
}

WorldListItem* MapObjectItemServices::Construct(const WorldItemKind& kind, W2WorldState* world, const KUID& kuid,
                                                uint32_t cameraMode)
{
    if (kind.createsClass == MapObjectStub::kClassId)
        return new MapObjectStub(MapKindWorld::Find(world), kuid);
    if (kind.createsClass == MapObject::kClassId) {
        // A missing asset still makes the object: its record is read whole, then a stub takes it over.
        SpecReference spec = m_findSpec ? m_findSpec(kuid) : SpecReference();
        // The lookup can be replaced through SetSpecLookup and may give a spec of another class.
        // That spec is swapped for a null one, so the MapObject gets either a scenery spec or
        // none.
        if (spec && !dynamic_cast<MapObjectAssetSpec*>(spec.Get()))
            spec = SpecReference();
        return new MapObject(MapKindWorld::Find(world), spec);
    }
    return m_inner ? m_inner->Construct(kind, world, kuid, cameraMode) : nullptr;
}

bool MapObjectItemServices::HasSpec(WorldListItem* item)
{
    // A stub is answered first and counts as having no spec, even if its asset could be found.
    if (dynamic_cast<MapObjectStub*>(item))
        return false;
    if (auto* map = dynamic_cast<MapObject*>(item))
        return map->GetAssetSpec() != nullptr;
    // With no inner services the && stops at the null pointer and the answer is false.
    return m_inner && m_inner->HasSpec(item);
}

bool MapObjectItemServices::ShouldBecomeStub(WorldListItem* item)
{
    // An object that is already a stub is not turned into one again.
    if (dynamic_cast<MapObjectStub*>(item))
        return false;
    if (auto* map = dynamic_cast<MapObject*>(item))
        return map->CanBeStub();
    return m_inner && m_inner->ShouldBecomeStub(item);
}

WorldListItem* MapObjectItemServices::MakeStubFrom(W2WorldState* world, const KUID& kuid, WorldListItem* failed)
{
    auto* stub = new MapObjectStub(MapKindWorld::Find(world), kuid);
    if (!stub)
        return nullptr;
    // The cast accepts every MapKindBase, not just MapObject. When failed is null or of another
    // type, the stub holds no more than its world and KUID. The failed object is only read here,
    // and its deletion is left to the caller.
    if (auto* map = dynamic_cast<MapKindBase*>(failed))
        stub->CopyFrom(*map);
    return stub;
}

void MapObjectItemServices::ClearFlags(WorldListItem* item, uint32_t mask)
{
    // Both kinds go through the same static function. The 32-bit mask widens with zero upper bits,
    // so it cannot clear bits 32 to 63, the params-loaded bit 32 among them.
    if (auto* stub = dynamic_cast<MapObjectStub*>(item))
        MapObjectStub::ClearStateFlags(*stub, mask);
    else if (auto* map = dynamic_cast<MapObject*>(item))
        MapObjectStub::ClearStateFlags(*map, mask);
    else if (m_inner)
        m_inner->ClearFlags(item, mask);
}

void MapObjectItemServices::OnLoaded(WorldListItem* item)
{
    if (auto* stub = dynamic_cast<MapObjectStub*>(item))
        stub->OnCreated();
    else if (auto* map = dynamic_cast<MapObject*>(item))
        map->OnCreated();
    else if (m_inner)
        m_inner->OnLoaded(item);
}

void MapObjectItemServices::SetPosition(WorldListItem* item, const WorldCoordinate& position)
{
    if (auto* map = dynamic_cast<MapObject*>(item)) {
        map->SetPosition(position);
        return;
    }
    if (auto* stub = dynamic_cast<MapObjectStub*>(item)) {
        stub->StorePosition(position);
        stub->OnPlacementChanged();
    } else if (m_inner)
        m_inner->SetPosition(item, position);
}

void MapObjectItemServices::SetRotation(WorldListItem* item, float heading, bool fine)
{
    if (auto* map = dynamic_cast<MapObject*>(item)) {
        map->SetYaw(heading, fine);
        return;
    }
    if (auto* stub = dynamic_cast<MapObjectStub*>(item)) {
        // The stub's own roll is stored back with the new heading, so a turn leaves the roll as it
        // was. The fine argument has no effect on a stub.
        stub->StoreAngles(heading, stub->GetRoll());
        stub->OnPlacementChanged();
    } else if (m_inner)
        m_inner->SetRotation(item, heading, fine);
}

void MapObjectItemServices::SetPositionAndRotation(WorldListItem* item, const WorldCoordinate& position, float heading)
{
    if (auto* map = dynamic_cast<MapObject*>(item)) {
        map->SetPositionAndYaw(position, heading);
        return;
    }
    if (auto* stub = dynamic_cast<MapObjectStub*>(item)) {
        // Position and angles are both stored before the one notification, so the stub is never
        // placed with a new position and an old heading.
        stub->StorePosition(position);
        stub->StoreAngles(heading, stub->GetRoll());
        stub->OnPlacementChanged();
    } else if (m_inner) {
        m_inner->SetPositionAndRotation(item, position, heading);
    }
}

void MapObjectItemServices::SetName(WorldListItem* item, const CXString& name)
{
    if (auto* map = dynamic_cast<MapObject*>(item)) {
        // Text() is tested for null because building a std::string from a null pointer is
        // undefined; null becomes an empty name.
        map->SetName(name.Text() ? std::string(name.Text()) : std::string());
        return;
    }
    // A name given to a stub is dropped: it is neither stored nor passed on.
    if (m_inner && !dynamic_cast<MapObjectStub*>(item))
        m_inner->SetName(item, name);
}

void MapObjectItemServices::SetTrackpos(WorldListItem* item, const WorldTrackposRecord& trackpos)
{
    // Only stubs are held back here. A MapObject goes on to the inner services like the other
    // kinds, and SetTarget and SetTriggerRadius work the same way.
    if (m_inner && !dynamic_cast<MapObjectStub*>(item))
        m_inner->SetTrackpos(item, trackpos);
}

void MapObjectItemServices::SetTarget(WorldListItem* item, const WorldCoordinate& target)
{
    if (m_inner && !dynamic_cast<MapObjectStub*>(item))
        m_inner->SetTarget(item, target);
}

void MapObjectItemServices::SetTriggerRadius(WorldListItem* item, float radius, int32_t mode)
{
    if (m_inner && !dynamic_cast<MapObjectStub*>(item))
        m_inner->SetTriggerRadius(item, radius, mode);
}

bool MapObjectItemServices::StretchLength(W2WorldState* world, int32_t stretchId, float& length)
{
    // Without inner services this gives false and leaves length untouched.
    return m_inner && m_inner->StretchLength(world, stretchId, length);
}
