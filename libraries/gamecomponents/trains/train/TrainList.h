#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/Trackpos.h"
#include "items/WorldList.h"
#include "kuid/KUID.h"

class TrainControls;
class TrainWorld;

// One vehicle of a consist to build: its asset, a running number (empty keeps
// the vehicle's own) and whether it faces forward in the train.
struct TrainConsistEntry
{
    KUID kuid;
    std::string runningNumber;
    bool facesForward = true;
};

// The world's trains: a world list (data version 9, list kind 2) whose items
// are TrainControls. Builds trains from consist lists at a track place, steps
// every active train each frame (driving pass, physics pass, then every late
// pass) and disposes of trains left without vehicles: "Cleanup" when first
// found empty, deletion 17 steps later unless the train's script says it is
// busy. While the physics hold is set (the route editor sets it each frame it
// runs) no train drives or moves.
//
// No lock: the list belongs to its world's thread.
class TrainList : public WorldList
{
public:
    static constexpr int32_t kDataVersion = 9;
    static constexpr uint8_t kListKind = 2;

    TrainList(TrainWorld& world, W2WorldState* owner = nullptr);
    ~TrainList() override;

    bool IsPhysicsHeld() const { return m_physicsHold; }
    void SetPhysicsHold(bool hold) { m_physicsHold = hold; }

    // A train of the entries from the front place; null (and nothing left
    // behind) when no vehicle could be made or a placement failed.
    TrainControls* CreateTrain(const std::vector<TrainConsistEntry>& entries, const Trackpos& front, uint8_t layer,
                               bool editor);
    TrainControls* CreateTrainAtVehicle(const std::vector<TrainConsistEntry>& entries, uint32_t vehicleId,
                                        bool sameDirection, uint8_t layer, bool editor);
    bool PlaceVehicles(TrainControls& train, const std::vector<TrainConsistEntry>& entries, const Trackpos& front,
                       bool editor);
    void Update(float step);
    void ResetAllCouplings();
    // The trains in id order.
    std::vector<TrainControls*> GetTrains() const;

private:
    TrainWorld& m_world;
    bool m_physicsHold = false;
};

// What the default test-track train is made of: the railyard rule's stored
// avatar train and the installed locomotives. The asset database answers.
class TrainAssetServices
{
public:
    virtual ~TrainAssetServices() = default;
    // "avatar-train" of the railyard rule's local settings; null when unset.
    virtual KUID GetStoredAvatarTrain() = 0;
    virtual void StoreAvatarTrain(const KUID& kuid) = 0;
    // The vehicles of a consist asset; false when the asset is no consist.
    virtual bool GetConsistEntries(const KUID& kuid, std::vector<TrainConsistEntry>& entries) = 0;
    virtual bool IsVehicle(const KUID& kuid) = 0;
    // Installed locomotives ("TR;TV;LOCO"), those rated 4 to 5 only when asked.
    virtual std::vector<KUID> FindLocomotives(bool wellRated) = 0;
    // 0 .. count - 1.
    virtual uint32_t RandomIndex(uint32_t count) = 0;
};

// The test track's train when the course names none: the stored avatar train
// (a consist or a single vehicle), else a locomotive picked at random from the
// installed ones, stored for next time and used at once.
void FillDefaultTestTrain(std::vector<TrainConsistEntry>& entries, TrainAssetServices& assets);
