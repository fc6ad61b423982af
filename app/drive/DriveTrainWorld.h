#pragma once

#include "kuid/KUID.h"
#include "ReplicatedTrainWorld.h"
#include "world/MapKindTrainTrackside.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MOVehicle;
class TrainList;
class VehicleWorld;
class WorldCel;

namespace drive {

class DriveInterfaceLink;

// The trains' world of a drive: no script, no sound; its trains are
// replicated once the world's replication joins them. Vehicles
// are made from their installed assets' specs ("traincar" assets through the
// spec manager), on the drive's track, and kept here until the drive ends.
// A vehicle spec whose traincar data (its lengths) is not cached yet gets it
// from the attachment points of its mesh, as the mesh precache derives it.
//
// World thread only (the drive's own thread); no lock.
class DriveTrainWorld final : public ReplicatedTrainWorld<>
{
public:
    explicit DriveTrainWorld(WorldCel& cel);
    ~DriveTrainWorld() override;
    DriveTrainWorld(const DriveTrainWorld&) = delete;
    DriveTrainWorld& operator=(const DriveTrainWorld&) = delete;

    // The vehicles' world and the train list the vehicles and trains join.
    void Attach(VehicleWorld* vehicles, TrainList* trains);
    // Deletes every vehicle made (their trains keep none).
    void DeleteVehicles();
    void Advance(double seconds) { m_now += seconds; }
    // Why the last vehicle could not be made.
    const std::string& LastFailure() const { return m_failure; }

    double Now() const override { return m_now; }
    bool HasVehicleSpec(const KUID& kuid) const override;
    // A vehicle made joins the world's name labels (shown by the world's
    // vehicle switch, VehicleWorld::SetVehicleLabels).
    TrainVehicle* CreateVehicle(const KUID& kuid, uint32_t flags) override;
    void DiscardVehicle(TrainVehicle* vehicle) override;
    TrainVehicle* FindVehicle(uint32_t id) const override;
    WorldCel* GetTrackCell() const override { return &m_cel; }
    TrainList* GetTrainList() const override { return m_trains; }
    // The map-object kinds' answers (level crossings held while a train is
    // within their trigger distance among them).
    TrainTrackside& GetTrackside() override { return m_trackside; }
    // The trains' own sounds (their rail joints' beat) on the vehicles' sounds.
    std::unique_ptr<TrainSound> CreateSound(const TrainSoundRequest& request, TrainVehicle& at) override;
    // Where the picture looks from, once a picture has: a train's track
    // sounds play at its vehicle nearest it.
    void SetCameraPosition(const WorldCoordinate& at)
    {
        m_camera = at;
        m_hasCamera = true;
    }
    bool GetCameraPosition(WorldCoordinate& position) const override
    {
        position = m_camera;
        return m_hasCamera;
    }
    // The link to the module showing the drive (null: none), which hears of
    // a train left without vehicles: a camera on it moves to their new train.
    void SetInterfaceLink(DriveInterfaceLink* link) { m_link = link; }
    void MoveCameraFromEmptiedTrain(TrainControls& emptied, TrainControls& now) override;

private:
    MapKindTrainTrackside m_trackside;
    WorldCel& m_cel;
    VehicleWorld* m_vehicles = nullptr;
    WorldCoordinate m_camera;
    bool m_hasCamera = false;
    TrainList* m_trains = nullptr;
    DriveInterfaceLink* m_link = nullptr;
    std::vector<std::unique_ptr<MOVehicle>> m_made;
    double m_now = 0.0;
    mutable std::string m_failure;
};

} // namespace drive
