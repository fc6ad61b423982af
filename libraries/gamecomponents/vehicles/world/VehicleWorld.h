#pragma once

#include "kuid/KUID.h"
#include "MapKindReplication.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class MOVehicle;
class MeshQueueVisualHost;
namespace vx {
class RigidActor;
struct Vec3;
}
class QueueReplication;
class SpecReference;
struct SteamExhaustState;
class TrainSound;
class TrainVehicle;
struct TrainSoundRequest;
class TrainControls;
class TrainWorld;
class VehicleRegistry;

// One sound of a vehicle, as the sound manager plays it: a sample of an
// asset file, placed at an attachment point of the vehicle (or at the
// listener), with distances, priority, volume, frequency and looping.
class VehicleSound
{
public:
    virtual ~VehicleSound() = default;
    virtual void QueueSample(const KUID& asset, const char* file) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void SetPosition(const char* attachmentPoint) = 0;
    virtual void SetDistances(float reference, float maximum) = 0;
    virtual void SetPriority(int32_t priority) = 0;
    virtual void SetLooping(bool looping) = 0;
    virtual void SetFrequency(int32_t hertz) = 0;
    virtual void FadeIn(int32_t milliseconds) = 0;
    // Stops at the end of the fade.
    virtual void FadeOut(int32_t milliseconds) = 0;
    // The samples queued and not yet played out (the one playing among
    // them); kQueueUnknown from a sound that cannot tell, which is never
    // topped up.
    static constexpr size_t kQueueUnknown = static_cast<size_t>(-1);
    virtual size_t GetQueuedSamples() const { return kQueueUnknown; }
};

// How one of a vehicle's five ramping sounds, or a bogey's rolling sound, is
// bound: the folder of an asset whose "idle N.wav" loops it plays, the
// ascending thresholds its target climbs through (a level each), the point
// of the vehicle it sounds from, its distances and priority, and its
// transitions ("start.wav", "up A - B.wav" ... "stop.wav" of the folder) and
// their lengths. An interpolated one has no transitions: it cross-fades the
// loops of the two levels around its target.
struct VehicleRampSetup
{
    // 1 engine, 2 air brakes, 3 bell, 4 wheelslip, 5 horn; 0 a bogey's rolling sound.
    int32_t index = 0;
    KUID asset{};
    // Inside the asset; empty for its top.
    std::string folder{};
    std::vector<float> thresholds{};
    std::string point{};
    float reference = 3.0f;
    float maximum = 1000.0f;
    int32_t priority = 1;
    bool transitions = true;
    float defaultLength = 1.5f;
    std::vector<float> upLengths{};
    std::vector<float> downLengths{};
    bool interpolated = false;
};

// One of a vehicle's ramping sounds as the sound manager plays it; the
// vehicle holds it and gives it a target level every frame.
class VehicleRampingSound
{
public:
    virtual ~VehicleRampingSound() = default;
    virtual void SetTarget(float target) = 0;
    // Every frame, after the targets.
    virtual void Update(float dt) = 0;
};

// A steam locomotive's exhaust as the sound manager plays it: piston
// strokes timed to the beats of its wheels, and above a walk the recorded
// loop of its engine-sound asset nearest the wheel speed. Letting it go
// stops its loop.
class VehicleSteamExhaust
{
public:
    virtual ~VehicleSteamExhaust() = default;
    // Every frame the locomotive has steam up, with its wheels, speed and plant.
    virtual void Update(const SteamExhaustState& state) = 0;
};

// What the vehicles need of the sound manager: sound objects, the five
// ramping sounds and a steam locomotive's exhaust. A world without one is
// silent.
class VehicleSoundServices
{
public:
    virtual ~VehicleSoundServices() = default;
    // positional: placed in the world (else at the listener); tag: the debug name.
    virtual std::unique_ptr<VehicleSound> CreateSound(MOVehicle& vehicle, bool positional, const char* tag) = 0;
    // Null when the folder holds no idle loop: such a ramping sound is silent.
    virtual std::unique_ptr<VehicleRampingSound> CreateRampingSound(MOVehicle& vehicle,
                                                                    const VehicleRampSetup& setup) = 0;
    // Whether the asset's file is there to play: a sound of a missing one
    // is silent, so none is made (and no sound device is opened for it).
    virtual bool HasFile(const KUID& /*asset*/, const char* /*file*/) { return true; }
    // A sound a train plays at one of its vehicles (its rail joints' beat);
    // null when it is silent.
    virtual std::unique_ptr<TrainSound> CreateTrainSound(const TrainSoundRequest& /*request*/, MOVehicle& /*at*/)
    {
        return nullptr;
    }
    // The exhaust of a steam locomotive from its engine-sound asset; null
    // when it is silent.
    virtual std::unique_ptr<VehicleSteamExhaust> CreateSteamExhaust(MOVehicle& /*vehicle*/,
                                                                    const SpecReference& /*engineSound*/)
    {
        return nullptr;
    }
};

// The vehicles' part of a world, beside the other map-object kinds': the
// vehicle list and its frame step (the world's VehicleRegistry), the trains
// vehicles join, split and merge, the session's derail level, the world's
// clock, pause, night and time of day, the multiplayer role, the registry of
// used running numbers, the messages vehicles post and their sounds.
//
// World thread only; no lock.
class NavPoints;
class oCoupling;
class VehicleWorldEditor;

class VehicleWorld : public ReplicatedKindWorld
{
public:
    // What joins a world's vehicles' part to the world's replication: told
    // as a VehicleWorld of a world state is made (at the end of its
    // constructor, so only the VehicleWorld's own parts stand) and as it
    // ends (at the start of its destructor), on the world's thread. It sets
    // the kinds' host (SetReplication) and the trains' host of the trains'
    // world, and unsets both as the world ends.
    class ReplicationServices
    {
    public:
        virtual ~ReplicationServices() = default;
        virtual void OnVehicleWorldMade(VehicleWorld& world) = 0;
        virtual void OnVehicleWorldEnding(VehicleWorld& world) = 0;
    };
    // Null uninstalls; the services must stay while installed. Worlds made
    // before the install are not told.
    static void InstallReplicationServices(ReplicationServices* services);
    static ReplicationServices* GetReplicationServices();
    // Makes the editor answers of a world state's vehicles' part (the
    // program's modules); the part keeps what is made as its editor. Null
    // uninstalls; parts made before the install are not given one.
    using EditorMaker = std::unique_ptr<VehicleWorldEditor> (*)(W2WorldState& world);
    static void InstallEditorMaker(EditorMaker maker);

    VehicleWorld(W2WorldState* world, WorldCel* cel, TrackCircuitBlockManager* circuits, TrainWorld* trains);
    ~VehicleWorld() override;

    TrainWorld* GetTrainWorld() const { return m_trains; }
    VehicleRegistry& Vehicles() { return *m_registry; }
    // The vehicle list's frame step: updates, the physics step with its
    // coupler-slack sub-steps, the classification lights every 60 s.
    void StepVehicles(float dt);

    // "deraillevel": 0 off, 1, 2.
    int32_t derailLevel = 1;
    bool paused = false;
    // The driver's name labels are wanted: the user's "multiplayer-names"
    // setting is on and the driving module shows labels (SetVehicleLabels).
    bool showsDriverNames = false;
    // The world's vehicle label switch (the label options' vehicles), and
    // with it the drivers' names: on while the switch is and the user's
    // "multiplayer-names" ("general", on unless set) is, as read now (on
    // while the settings are not loaded yet).
    void SetVehicleLabels(bool on);
    // Set by hand (tests), or a client of a running session by the world's replication.
    bool multiplayerClient = false;
    bool IsMultiplayerClient() const { return multiplayerClient || (IsMultiplayer() && !HasAuthority()); }
    double simulationTime = 0.0;
    float nightLevel = 0.0f;
    float timeOfDay = 0.5f;
    VehicleSoundServices* sounds = nullptr;
    // What derailed vehicles fall onto and slide to rest on: static actors
    // of the physics layer, placed relative to the render origin (the
    // world's collision actors follow it), and the world's terrain. Neither:
    // a derailed vehicle stays where it left the track.
    std::vector<const vx::RigidActor*> ground;
    // The terrain's height at a point (its cell and offset); false where the
    // world has no terrain. Asked on the world's thread as derailed vehicles
    // move, so it must answer there without waiting on another thread.
    std::function<bool(const WorldCoordinate& at, float& height)> terrainHeight;
    // Friction of a body sliding on the terrain.
    static constexpr float kTerrainFriction = 0.5f;
    // The nearest ground below a point relative to the render origin, looked
    // for from vx::FreeBody::kProbe above it: the higher of the actors' top
    // and the terrain there, with its friction; false when neither is below.
    bool FindGround(const vx::Vec3& point, float& height, float& friction) const;
    // The vehicle whose cab the driver's camera looks out of (null: the
    // camera is outside every cab); its horn is heard at the listener.
    // Only compared, never read through.
    const MOVehicle* viewedCab = nullptr;
    // A train's sound at one of this world's vehicles, through the sounds
    // above; null without them or for a vehicle of another kind.
    std::unique_ptr<TrainSound> CreateTrainSound(const TrainSoundRequest& request, TrainVehicle& at);
    // The editor and driver modules, when the world has them (the installed
    // maker's, unless set by hand).
    VehicleWorldEditor* editor = nullptr;
    // An interface sound event: through the editor when there is one, else on
    // the world state's window system, if any.
    void TriggerSoundEvent(const char* event);
    // Every coupler of the world's vehicles, asked for markers when drawn.
    std::vector<oCoupling*> couplers;
    // The world's navigation points, told when two vehicles couple and when
    // a train comes within a trackside object's radius; null: those made
    // with the world state, if any.
    NavPoints* navPoints = nullptr;
    NavPoints* GetNavPoints() const;
    // The navigation points hear of the train (its vehicles' names, stopped or not).
    void OnTrainAtObject(const TracksideTrain& train, MOTrackside& object) override;

    // ("Vehicle", minor) from the vehicle's node to its own node or to none.
    virtual void PostVehicleMessage(MOVehicle& from, const char* minor, bool toSelf);
    // The map-object list takes the vehicle (it is the caller's until then).
    virtual void AddToObjects(MOVehicle& vehicle);
    // A train made by splitting another; the world's train list keeps it.
    virtual TrainControls* AdoptTrain(std::unique_ptr<TrainControls> train);
    // A train left without vehicles by a merge.
    virtual void ReleaseTrain(TrainControls& train);
    // Higher priorities keep their train when two merge: 6 when its driver
    // character's ready script runs an order, 5 when the driver has a current
    // order, 3 for another driver character, 2 when a vehicle has a driver
    // present, else 1.
    virtual int32_t TrainPriority(const TrainControls& train) const;

    // The objects' product queues are the scripts' queues; with a queue host
    // set (null unsets; it must stay until unset) they are its static nodes
    // under their owner's list id.
    std::vector<std::unique_ptr<ProductQueue>> CreateProductQueues(const TagContainer& queues) override;
    // A vehicle's seated driver, as the world's driver list makes it for scripts.
    GSRuntime::GSObjectReference* GetDriverScriptObject(MapKindBase& object) override;
    void AttachProductQueue(MapKindBase& owner, ProductQueue& queue, uint8_t sub) override;
    void DetachProductQueue(ProductQueue& queue) override;
    // A script queue of an owner with embedded meshes shows its units on
    // them (a MeshQueueVisualHost on the owner's mesh object, the queue's
    // attachment points linked and its visuals brought up to its contents);
    // unlinked, its visuals go and the host with them.
    // A vehicle's queues show on the body it is lent.
    void LinkProductQueue(MapKindBase& owner, ProductQueue& queue) override;
    void UnlinkProductQueue(ProductQueue& queue) override;
    void UnlinkProductQueuesOn(const MeshObject& meshes) override;
    // The host of a linked queue (null: not linked).
    MeshQueueVisualHost* GetQueueVisualHost(const ProductQueue& queue) const;
    // Another host (or none): the queues attached to the last one leave it first.
    void SetQueueReplication(QueueReplication* queues);
    QueueReplication* GetQueueReplication() const { return m_queues; }

    bool IsRunningNumberUsed(int32_t number) const;
    void UseRunningNumber(int32_t number, bool used);

private:
    ReplicationServices* m_replication = nullptr;
    QueueReplication* m_queues = nullptr;
    std::set<ProductQueue*> m_attachedQueues;
    std::map<const ProductQueue*, std::unique_ptr<MeshQueueVisualHost>> m_visualHosts;
    TrainWorld* m_trains;
    std::unique_ptr<VehicleRegistry> m_ownRegistry;
    std::unique_ptr<VehicleWorldEditor> m_ownEditor;
    VehicleRegistry* m_registry;
    std::map<int32_t, int32_t> m_usedNumbers;
    std::vector<std::unique_ptr<TrainControls>> m_trainList;
};
