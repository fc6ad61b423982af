/*
 * Routes each world-item call either to the map kind objects built here or to the wrapped services
 * in m_inner. Construct chooses by the class the record's kind creates and looks up a spec that
 * fits it, while the later calls choose by the item's runtime type through dynamic_cast. An item
 * that is not of the type a call handles goes on to m_inner, and without an inner service the call
 * does nothing or returns null or false. The only state is the m_inner pointer, which is used here
 * but never deleted.
 */
#include "objects/MapKindItemServices.h"
#include "objects/MapKindSpec.h"
#include "objects/MapKindWorld.h"

#include "graph/Trackpos.h"
#include "manager/KOBSpecLookup.h"
#include "text/CXString.h"
#include "cameras/MOCamera.h"
#include "junctions/MOJunction.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOTurntable.h"
#include "signals/MOSignal.h"
#include "trackside/MOTrackside.h"

#include <new>

namespace MapKindItemServicesLocal {

// Handed to the spec lookup as a function pointer. The cast also accepts derived spec classes, and
// a null spec gives false.
bool IsTracksideSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const MOTracksideSpecParams*>(spec) != nullptr;
}

bool IsCrossingSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const MOCrossingAssetSpec*>(spec) != nullptr;
}

bool IsTurntableSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const MOTurntableAssetSpec*>(spec) != nullptr;
}

bool IsMapKindSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const MapKindSpec*>(spec) != nullptr;
}

MOTrackside* AsTrackside(WorldListItem* item)
{
    return dynamic_cast<MOTrackside*>(item);
}

} // namespace MapKindItemServicesLocal

// The caller gets a new object or null. A world without a MapKindWorld sends every kind to the
// inner services, cameras included, since the objects made here need one.
WorldListItem* MapKindItemServices::Construct(const WorldItemKind& kind, W2WorldState* world, const KUID& kuid,
                                              uint32_t cameraMode)
{
    MapKindWorld* kinds = MapKindWorld::Find(world);
    if (kind.createsClass == MOCamera::kClassId && kinds) {
        // A placed camera stands without its marker asset too: the marker is
        // the editor's, the view the driver's.
        SpecReference spec;
        KUID wanted = kuid;
        // A null id skips the lookup, so the camera is built with an empty spec reference.
        if (!kuid.IsNull())
            KOBGetSpecFromAsset(spec, nullptr, wanted, &MapKindItemServicesLocal::IsMapKindSpec, false, false);
        return new MOCamera(kinds, spec, int32_t(cameraMode));
    }
    // Only the plain kind may end as an object without a spec; the ofSpec kinds must find one that
    // builds their own class.
    const bool plain = kind.createsClass == MOTrackside::kClassId;
    const bool crossing = kind.createsClass == MOCrossing::kClassId;
    const bool turntable = kind.createsClass == MOTurntable::kClassId;
    const bool ofSpec = kind.createsClass == MOSignal::kClassId || kind.createsClass == MOJunction::kClassId ||
                        crossing || turntable;
    if ((!plain && !ofSpec) || !kinds)
        return m_inner ? m_inner->Construct(kind, world, kuid, cameraMode) : nullptr;
    SpecReference spec;
    KUID wanted = kuid;
    // Signals and junctions share the trackside test with the plain kind, so passing it does not
    // yet prove the right class. The class id check after construction settles that.
    KOBGetSpecFromAsset(spec, nullptr, wanted,
                        crossing    ? &MapKindItemServicesLocal::IsCrossingSpec
                        : turntable ? &MapKindItemServicesLocal::IsTurntableSpec
                                    : &MapKindItemServicesLocal::IsTracksideSpec,
                        false, false);
    if (MapKindSpec* part = MapKindSpec::Of(spec)) {
        // A signal, lever, crossing or turntable record names an asset of its own kind; another
        // kind's spec would read the record as what it is not.
        MapKindBase* made = part->ConstructObject(kinds);
        // A plain record accepts whatever class its spec builds. For the others the ids must
        // match: a signal record whose asset builds a junction fails here, the junction is deleted
        // and the inner services get the record. A null result is returned as it is, without
        // asking them.
        if (!made || plain || made->GetClassId() == kind.createsClass)
            return made;
        delete made;
    }
    if (plain)
        return new MOTrackside(kinds, SpecReference());
    // Signals, levers, crossings and turntables without their asset become what the services below make of them.
    return m_inner ? m_inner->Construct(kind, world, kuid, cameraMode) : nullptr;
}

bool MapKindItemServices::HasSpec(WorldListItem* item)
{
    if (auto* object = dynamic_cast<MapKindBase*>(item))
        return static_cast<bool>(object->GetSpecReference());
    return m_inner && m_inner->HasSpec(item);
}

// Map kind objects answer false before the inner services are asked, whether or not they hold a
// spec.
bool MapKindItemServices::ShouldBecomeStub(WorldListItem* item)
{
    // A trackside object keeps its place on the track without its asset.
    if (dynamic_cast<MapKindBase*>(item))
        return false;
    return m_inner && m_inner->ShouldBecomeStub(item);
}

WorldListItem* MapKindItemServices::MakeStubFrom(W2WorldState* world, const KUID& kuid, WorldListItem* failed)
{
    return m_inner ? m_inner->MakeStubFrom(world, kuid, failed) : nullptr;
}

void MapKindItemServices::ClearFlags(WorldListItem* item, uint32_t mask)
{
    if (auto* object = dynamic_cast<MapKindBase*>(item)) {
        // SetFlagBit takes a bit index, so the mask is walked bit by bit: mask 0x5 clears bits 0
        // and 2 and leaves the others alone. The unsigned 1u keeps the shift to bit 31 well
        // defined.
        for (int bit = 0; bit < 32; ++bit)
            if (mask & (1u << bit))
                object->SetFlagBit(bit, false);
    } else if (m_inner) {
        m_inner->ClearFlags(item, mask);
    }
}

void MapKindItemServices::OnLoaded(WorldListItem* item)
{
    if (auto* object = dynamic_cast<MapKindBase*>(item))
        object->OnCreated();
    else if (m_inner)
        m_inner->OnLoaded(item);
}

void MapKindItemServices::SetPosition(WorldListItem* item, const WorldCoordinate& position)
{
    if (auto* object = dynamic_cast<MapKindBase*>(item))
        object->StorePosition(position);
    else if (m_inner)
        m_inner->SetPosition(item, position);
}

void MapKindItemServices::SetRotation(WorldListItem* item, float heading, bool fine)
{
    // StoreAngles takes both angles, so the present roll is passed back in and only the heading
    // changes. The fine flag matters to the inner services alone.
    if (auto* object = dynamic_cast<MapKindBase*>(item))
        object->StoreAngles(heading, object->GetRoll());
    else if (m_inner)
        m_inner->SetRotation(item, heading, fine);
}

void MapKindItemServices::SetPositionAndRotation(WorldListItem* item, const WorldCoordinate& position, float heading)
{
    if (auto* object = dynamic_cast<MapKindBase*>(item)) {
        object->StorePosition(position);
        object->StoreAngles(heading, object->GetRoll());
    } else if (m_inner) {
        m_inner->SetPositionAndRotation(item, position, heading);
    }
}

void MapKindItemServices::SetName(WorldListItem* item, const CXString& name)
{
    if (auto* object = dynamic_cast<MapKindBase*>(item))
        object->SetName(name.Text());
    else if (m_inner)
        m_inner->SetName(item, name);
}

// Builds the track position from the record's stretch id, distance and direction, with forward as
// 1 and backward as 0. An object without a world gets a position with a null cel.
void MapKindItemServices::SetTrackpos(WorldListItem* item, const WorldTrackposRecord& at)
{
    if (MOTrackside* object = MapKindItemServicesLocal::AsTrackside(item)) {
        MapKindWorld* world = object->GetMapKindWorld();
        object->SetTrackpos(
            Trackpos(world ? world->GetWorldCel() : nullptr, uint32_t(at.stretchId), at.distance, at.forward ? 1 : 0));
    } else if (m_inner) {
        m_inner->SetTrackpos(item, at);
    }
}

void MapKindItemServices::SetTarget(WorldListItem* item, const WorldCoordinate& target)
{
    // A map kind object that is not a camera has no use for a target: the call ends here and is
    // not passed on to the inner services.
    if (auto* camera = dynamic_cast<MOCamera*>(item))
        camera->SetLookAt(target);
    else if (m_inner && !dynamic_cast<MapKindBase*>(item))
        m_inner->SetTarget(item, target);
}

void MapKindItemServices::SetTriggerRadius(WorldListItem* item, float radius, int32_t mode)
{
    // Giving a radius also turns the object into a trigger. The second radius is set to zero, and
    // mode reaches only the inner services.
    if (MOTrackside* object = MapKindItemServicesLocal::AsTrackside(item)) {
        object->SetIsTrigger(true);
        object->SetTriggerRadii(radius, 0.0f);
    } else if (m_inner) {
        m_inner->SetTriggerRadius(item, radius, mode);
    }
}

// Stretches are known only to the inner services. Without them the result is false and length
// keeps the caller's value.
bool MapKindItemServices::StretchLength(W2WorldState* world, int32_t stretchId, float& length)
{
    return m_inner && m_inner->StretchLength(world, stretchId, length);
}
