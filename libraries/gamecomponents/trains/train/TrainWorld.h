#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"
#include "state/TrainTarget.h"

class TagContainer;
class TrackGraphLine;
class TrackObject;
class TrainControls;
class TrainList;
class TrainTrackside;
class TrainVehicle;
class WorldCel;

// A node's name in the replication manager: the list kind, the id in it and a spare byte.
struct TrainReplicationId
{
    uint8_t kind = 0;
    int32_t id = -1;
    uint8_t extra = 0;
    bool operator==(const TrainReplicationId&) const = default;
};

// What the replication manager knows of a peer: its own id, the vehicle it
// looks at and where its camera is.
struct TrainReplicationPeer
{
    TrainReplicationId id;
    uint32_t viewedVehicle = 0xFFFFFFFF;
    WorldCoordinate viewpoint;
};

// A driver seated in a vehicle of a train.
class TrainDriver
{
public:
    virtual ~TrainDriver() = default;
    virtual std::string GetName() const = 0;
    // The player who owns the driver in a multiplayer session.
    virtual std::string GetOwnerName() const { return std::string(); }
    virtual void OnBecameActiveDriver(TrainControls& /*train*/) {}
    virtual TrainReplicationId GetReplicationId() const { return TrainReplicationId{}; }
    // The driver's orders: stop, drive again, and whether any are queued.
    virtual void Stop() {}
    virtual void Drive() {}
    virtual bool HasQueuedCommands() const { return false; }
    // Whether an order is current, and whether the driver's ready script says
    // one runs (what ranks a train when two merge).
    virtual bool HasCurrentCommand() const { return false; }
    virtual bool IsRunningReadyCommand() { return false; }
    // The vehicle the driver sits in lets it go (another driver took the
    // seat, or the vehicle goes): the driver leaves it and its train.
    virtual void OnVehicleReleased(TrainVehicle& /*vehicle*/) {}
    // The vehicle the driver sits in was moved into another train (or out of
    // any: its train merged, split or went): the driver follows it.
    virtual void OnVehicleTrainChanged(TrainVehicle& /*vehicle*/) {}
};

// A script message a train posts or sends. Its source is the train, a track
// object (a signal) or a track line; it goes to a train, to a watched script
// object (limit monitors) or to no node in particular (everyone listening).
struct TrainMessage
{
    enum class From
    {
        Train,
        TrackObject,
        TrackLine
    };
    std::string major;
    std::string minor;
    From from = From::Train;
    const void* source = nullptr;
    const TrainControls* toTrain = nullptr;
    const void* toObject = nullptr;
    // Sent at once rather than queued.
    bool immediate = false;
};

// A sound the train plays through the world's sound manager. Dropping the
// object releases the sound; FadeOut lets it fade first.
class TrainSound
{
public:
    virtual ~TrainSound() = default;
    virtual void SetVolume(float volume) = 0;
    virtual void SetFrequency(int32_t hertz) = 0;
    virtual void AttachTo(TrainVehicle& vehicle) = 0;
    virtual void Play() = 0;
    virtual void FadeOut(int32_t milliseconds) = 0;
};

struct TrainSoundRequest
{
    KUID asset;
    std::string sample;
    bool loop = false;
    int32_t priority = 3;
    float nearDistance = 30.0f;
    float farDistance = 400.0f;
    float volume = 1.0f;
    int32_t baseFrequency = 0;
};

// What a train needs of its world: the layer table, the clock, the session and
// multiplayer state, the script calls and messages, sounds, the track-side
// objects, and the train list. The world subsystem implements it; the defaults
// are a single-player world where every layer is shown and unlocked, no script
// runs, the train owns itself and nothing sounds.
class TrainWorld
{
public:
    enum class Caller
    {
        Local,
        ReplicationManager
    };

    virtual ~TrainWorld();

    virtual bool IsLayerVisible(uint8_t /*layer*/) const { return true; }
    virtual bool IsLayerLocked(uint8_t /*layer*/) const { return false; }
    virtual bool IsMultiplayerConnected() const { return false; }
    virtual bool IsServer() const { return false; }
    virtual bool UsesSimplePhysics() const { return false; }
    virtual bool UnattendedTrainsDriveThemselves() const { return false; }
    // The world clock (seconds) and the time of day (a fraction of a day, 0 noon).
    virtual double Now() const { return 0.0; }
    virtual double GetTimeOfDay() const { return 0.0; }
    // Set while the world is edited: no train drives or moves.
    virtual bool IsPhysicsHeld() const { return false; }
    // The driving module is running (renumbering waits for it to end).
    virtual bool HasDrivingModule() const { return false; }
    // The current camera's place; false without one.
    virtual bool GetCameraPosition(WorldCoordinate& /*position*/) const { return false; }
    // A reversed train whose cab the driving module shows: it tells the cab.
    virtual void OnTrainReversedInCabView(TrainControls& /*train*/) {}

    // Calls a script method of the train by its signature text ("$bool@Train::IsBusy()");
    // false when there is no script instance or the call fails.
    virtual bool CallScriptBool(TrainControls& /*train*/, const char* /*signature*/, bool& /*result*/) { return false; }
    virtual bool CallScriptVoid(TrainControls& /*train*/, const char* /*signature*/) { return false; }
    virtual void Post(const TrainMessage& /*message*/) {}
    // Whether a watched script object (a limit monitor's) still exists.
    virtual bool ScriptObjectExists(const void* /*object*/) const { return true; }
    virtual void OnTrainEntersList(TrainControls& /*train*/) {}
    virtual void OnTrainLeavesList(TrainControls& /*train*/) {}

    // Multiplayer: the train's replication node. Without a session the train
    // is owned here and this machine has authority.
    virtual bool IsLocallyOwned(const TrainControls& /*train*/) const { return true; }
    virtual bool IsServerControlled(const TrainControls& /*train*/) const { return true; }
    virtual bool HasAuthority(const TrainControls& /*train*/) const { return true; }
    virtual bool IsRegisteredForReplication(const TrainControls& /*train*/) const { return false; }
    // The train's node has an owner who is not the local player (never outside a session).
    virtual bool IsOwnedByAnotherPlayer(const TrainControls& /*train*/) const { return false; }
    virtual void SetReplicationOwner(TrainControls& /*train*/, const std::string& /*owner*/) {}
    // The player named as the owner of the train's node; empty when none is
    // named (and always outside a session).
    virtual std::string GetReplicationOwner(const TrainControls& /*train*/) const { return std::string(); }
    // The local player's name and the session flag that makes it the owner of driverless trains.
    virtual std::string GetLocalPlayerName() const { return std::string(); }
    virtual bool DriverlessTrainsBelongToPlayer() const { return false; }
    // Whether a remote command's sender owns the train.
    virtual bool SenderOwnsTrain(const TrainControls& /*train*/, const std::string& /*sender*/) const { return false; }
    // A request from a client's train to the server's copy.
    virtual void SendToServer(TrainControls& /*train*/, const char* /*text*/, const char* /*text2*/,
                              const TagContainer& /*data*/)
    {
    }

    // A track-circuit block of the world's list gains or loses the train as an
    // occupant; false when the list holds no such block.
    virtual bool SetTrackCircuitOccupant(const std::string& /*block*/, TrainControls& /*train*/, bool /*occupied*/)
    {
        return false;
    }

    // Vehicles: whether an asset has a vehicle spec, a vehicle made from it
    // (not yet in the world's object list), its entry into that list under a
    // new id or a given one (false when the id is taken), a made vehicle that
    // never entered it, and the vehicles (or other objects) by id.
    virtual bool HasVehicleSpec(const KUID& /*kuid*/) const { return false; }
    virtual TrainVehicle* CreateVehicle(const KUID& /*kuid*/, uint32_t /*flags*/ = 2) { return nullptr; }
    virtual void AddVehicleToWorld(TrainVehicle& /*vehicle*/) {}
    virtual bool AddVehicleToWorldAtId(TrainVehicle& /*vehicle*/, uint32_t /*id*/) { return false; }
    virtual void DiscardVehicle(TrainVehicle* /*vehicle*/) {}
    virtual TrainVehicle* FindVehicle(uint32_t /*id*/) const { return nullptr; }
    virtual bool HasObject(uint32_t id) const { return FindVehicle(id) != nullptr; }
    // The editor made a vehicle: the ground's cached value is reset.
    virtual void OnEditorVehicleCreated() {}
    // The driving module hears that a train is going.
    virtual void OnTrainGoing(TrainControls& /*train*/) {}
    // The last vehicle of emptied went into now: a driving module's camera
    // that followed emptied follows now.
    virtual void MoveCameraFromEmptiedTrain(TrainControls& /*emptied*/, TrainControls& /*now*/) {}
    // The world's track, its layer table, the data version of its load and
    // save state, and its train list.
    virtual WorldCel* GetTrackCell() const { return nullptr; }
    virtual bool LayerExists(uint8_t /*layer*/) const { return true; }
    virtual int32_t GetLoadSaveDataVersion() const { return 2; }
    virtual TrainList* GetTrainList() const { return nullptr; }

    // The world's sound manager; null when the sound cannot be made.
    virtual std::unique_ptr<TrainSound> CreateSound(const TrainSoundRequest& /*request*/, TrainVehicle& /*at*/)
    {
        return nullptr;
    }
    // How the train reads the objects its searches meet.
    virtual TrainTrackside& GetTrackside();
    // The autopilot target's distance from the train's vehicles; -1 when none finds it.
    virtual float GetDistanceToTarget(const TrainControls& train, const TrainTarget& target);
    // The world's train list takes a new train (a session item from layer 64
    // on); the world keeps it. The train back, in the list.
    virtual TrainControls* AddTrain(std::unique_ptr<TrainControls> train);

protected:
    std::vector<std::unique_ptr<TrainControls>> m_adoptedTrains;
};
