/*
 * Makes vehicles from asset specs and keeps the ones that enter the world in one id list. A
 * vehicle starts outside the list; adding it gives it an id and then tells the vehicles' world, if
 * one is set. From then on this class deletes it, singly or all at once. Lookups and sounds pass
 * through the same list and the same vehicles' world.
 */
#include "world/VehicleTrainWorld.h"

#include "manager/KOBSpecLookup.h"
#include "specs/MOVehicleAssetSpec.h"
#include "vehicle/MOVehicle.h"
#include "world/VehicleWorld.h"

namespace VehicleTrainWorldLocal {

// The returned pointer is read out of holder, so a caller keeps holder in scope for as long as it
// uses the spec.
MOVehicleAssetSpec* FindSpec(const KUID& kuid, SpecReference& holder)
{
    KUID wanted = kuid;
    KOBGetSpecFromAsset(holder, nullptr, wanted, &IsVehicleSpec, false, false);
    return holder.As<MOVehicleAssetSpec>();
}

} // namespace VehicleTrainWorldLocal

VehicleTrainWorld::~VehicleTrainWorld()
{
    DeleteVehicles();
}

void VehicleTrainWorld::DeleteVehicles()
{
    // Collected first because Remove changes the list that ForEach would still be walking.
    std::vector<WorldListItem*> items;
    m_objects.ForEach([&items](WorldListItem* item) { items.push_back(item); });
    for (WorldListItem* item : items) {
        m_objects.Remove(item);
        delete item;
    }
}

bool VehicleTrainWorld::HasVehicleSpec(const KUID& kuid) const
{
    SpecReference holder;
    return VehicleTrainWorldLocal::FindSpec(kuid, holder) != nullptr;
}

TrainVehicle* VehicleTrainWorld::CreateVehicle(const KUID& kuid, uint32_t flags)
{
    if (!m_vehicleWorld)
        return nullptr;
    SpecReference holder;
    MOVehicleAssetSpec* spec = VehicleTrainWorldLocal::FindSpec(kuid, holder);
    return spec ? spec->CreateVehicle(m_vehicleWorld, flags) : nullptr;
}

void VehicleTrainWorld::AddVehicleToWorld(TrainVehicle& vehicle)
{
    auto* v = dynamic_cast<MOVehicle*>(&vehicle);
    if (!v || v->GetList())
        return;
    // The vehicles' world hears only of a vehicle that got an id. One that is already in a list
    // was turned away above, so a second call changes nothing.
    if (m_objects.Add(v, WorldList::kModeLowest) != kWorldNoId && m_vehicleWorld)
        m_vehicleWorld->AddToObjects(*v);
}

bool VehicleTrainWorld::AddVehicleToWorldAtId(TrainVehicle& vehicle, uint32_t id)
{
    auto* v = dynamic_cast<MOVehicle*>(&vehicle);
    // On false the vehicle is in no new list and the vehicles' world was not told.
    if (!v || v->GetList() || !m_objects.AddWithId(v, id))
        return false;
    if (m_vehicleWorld)
        m_vehicleWorld->AddToObjects(*v);
    return true;
}

void VehicleTrainWorld::DiscardVehicle(TrainVehicle* vehicle)
{
    auto* v = dynamic_cast<MOVehicle*>(vehicle);
    // Another list's vehicle is not this world's to delete.
    if (!v || (v->GetList() && v->GetList() != &m_objects))
        return;
    // A vehicle that was never listed skips this step and is still deleted.
    if (v->GetList())
        m_objects.Remove(v);
    delete v;
}

TrainVehicle* VehicleTrainWorld::FindVehicle(uint32_t id) const
{
    return FindWorldVehicle(id);
}

std::unique_ptr<TrainSound> VehicleTrainWorld::CreateSound(const TrainSoundRequest& request, TrainVehicle& at)
{
    return m_vehicleWorld ? m_vehicleWorld->CreateTrainSound(request, at) : nullptr;
}

MOVehicle* VehicleTrainWorld::FindWorldVehicle(uint32_t id) const
{
    return dynamic_cast<MOVehicle*>(m_objects.GetItem(id));
}
