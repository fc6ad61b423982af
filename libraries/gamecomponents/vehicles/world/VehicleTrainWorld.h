#pragma once

#include "items/WorldList.h"
#include "world/MapKindTrainTrackside.h"
#include "ReplicatedTrainWorld.h"

class MOVehicle;
class VehicleWorld;

// The train layer's view of a world's rail vehicles: whether an asset is a
// vehicle, vehicles made from their traincar specs in the vehicles' world,
// and the world's vehicles by id. A vehicle that enters the world is kept in
// an id list of its own (the lowest free id, or the one a record names) and
// is told to the vehicles' world (VehicleWorld::AddToObjects); the rest of
// the train layer's world keeps its defaults, for a derived world to answer.
//
// Owns the vehicles in its list: DeleteVehicles (or the destructor) deletes
// them, which must happen while their vehicles' world and trains still
// stand. World thread only.
class VehicleTrainWorld : public ReplicatedTrainWorld<>
{
public:
    VehicleTrainWorld() = default;
    ~VehicleTrainWorld() override;
    VehicleTrainWorld(const VehicleTrainWorld&) = delete;
    VehicleTrainWorld& operator=(const VehicleTrainWorld&) = delete;

    // The world new vehicles are made in (null: none are made).
    void SetVehicleWorld(VehicleWorld* world) { m_vehicleWorld = world; }
    VehicleWorld* GetVehicleWorld() const { return m_vehicleWorld; }
    void DeleteVehicles();
    uint32_t CountVehicles() const { return m_objects.CountItems(); }

    bool HasVehicleSpec(const KUID& kuid) const override;
    // flags as MOVehicleAssetSpec::CreateVehicle's.
    TrainVehicle* CreateVehicle(const KUID& kuid, uint32_t flags = 2) override;
    void AddVehicleToWorld(TrainVehicle& vehicle) override;
    bool AddVehicleToWorldAtId(TrainVehicle& vehicle, uint32_t id) override;
    void DiscardVehicle(TrainVehicle* vehicle) override;
    TrainVehicle* FindVehicle(uint32_t id) const override;
    MOVehicle* FindWorldVehicle(uint32_t id) const;
    // The map-object kinds' answers to the trains' searches.
    TrainTrackside& GetTrackside() override { return m_trackside; }
    // Through the vehicles' world's sounds.
    std::unique_ptr<TrainSound> CreateSound(const TrainSoundRequest& request, TrainVehicle& at) override;

private:
    MapKindTrainTrackside m_trackside;
    VehicleWorld* m_vehicleWorld = nullptr;
    WorldList m_objects{nullptr, 0, 0};
};
