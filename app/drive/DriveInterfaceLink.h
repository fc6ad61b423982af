#pragma once

#include "coordinates/WorldCoordinate.h"
#include "math/ZelQuaternion.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class W2InterfaceModuleHooks;

namespace drive {

// What a drive world's scripts ask of the driving module that shows the
// drive, and what that module last told them. The drive's world has no HUD
// of its own: the module showing it (the game window's, on that window's
// world thread) has one. The drive world's thread posts calls for it; the
// showing module runs them on its own thread at its next tick and then says
// how its HUD stands (the answers the scripts read until the next tick).
//
// Lock order: m_lock alone; no posted call runs under it, and neither
// world's thread holds it across its step: each side takes it only within
// one call here (the drive's world hands its camera target's pose across
// with one call a step, DriveObjectCamera).
class DriveInterfaceLink
{
public:
    // A call for the showing module, run on its thread with that module.
    using Call = std::function<void(W2InterfaceModuleHooks& shown)>;
    // Calls kept while no module serves the drive: the oldest go first.
    static constexpr size_t kMaxCalls = 256;

    // What the showing module's HUD answered at its last tick; with no
    // module yet (or none at all) nothing is shown and there is no HUD.
    struct Answers
    {
        bool hud = false;
        bool mapView = false;
        bool decoupleMode = false;
        bool orderBarVisible = false;
        bool interfaceVisible = true;
        bool miniMap = false;
        std::string mapScale;
        // The module's orbit camera looks at the object a script targeted
        // (SetScriptedObjectTarget): its camera target is active.
        bool objectTargetViewed = false;
        // The module's camera mode (its numbering; 0 none) and the flags that
        // say what the user may change (a new module starts with 0xBF).
        int32_t cameraMode = 0;
        uint32_t cameraFlags = 0xBF;
        // The module's current camera as scripts read it: whether it roams,
        // its yaw, pitch and zoom, and its place inside its 720 m cell.
        // The module's train the camera targets, by the drive's train id
        // (kNoTrain: none, or an object), and the place in it of the vehicle
        // viewed (-1: none).
        uint32_t targetTrain = 0xFFFFFFFFu;
        int32_t targetVehicle = -1;
        // The module's focused train, by the drive's train id (kNoTrain: none).
        uint32_t focusTrain = 0xFFFFFFFFu;
        bool roaming = false;
        float yaw = 0.0f, pitch = 0.0f, zoom = 0.0f;
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };

    // Any thread.
    void Post(Call call);
    // The showing module's thread: runs the calls posted so far, oldest first;
    // the number run.
    size_t RunCalls(W2InterfaceModuleHooks& shown);
    size_t PendingCalls() const;
    // How many calls were dropped because nobody ran them in time.
    size_t DroppedCalls() const;

    Answers GetAnswers() const;
    void SetAnswers(const Answers& answers);
    // A change a posted call will make, seen by the scripts before it runs.
    void Amend(const std::function<void(Answers&)>& change);

    // The placed camera a drive world's script asked the driver to look
    // through (its object id in the drive's object list, kNoPlacedCamera for
    // none): the drive's tracking view goes through it, whether it sees the
    // train or not, until the driver leaves that view.
    static constexpr uint32_t kNoPlacedCamera = 0xFFFFFFFFu;
    void SetScriptedPlacedCamera(uint32_t id);
    uint32_t GetScriptedPlacedCamera() const;

    // The placed object a drive world's script made the driver's camera
    // target (a junction lever's, a signal's or another map object's own
    // camera target): its id in the drive's object list (kNoObjectTarget for
    // none) and where it stood then. The showing module targets
    // ObjectTargetKey() in its stead and finds it here (GetScriptedObjectTarget);
    // it holds until that module targets something else.
    static constexpr uint32_t kNoObjectTarget = 0xFFFFFFFFu;
    void SetScriptedObjectTarget(uint32_t id, const WorldCoordinate& at);
    uint32_t GetScriptedObjectTarget() const;
    // Where the target (an object's or a vehicle's) stands; false without one.
    bool GetScriptedObjectTarget(WorldCoordinate& at) const;
    // Where it stands and how it is turned (the pose the drive's world last
    // handed across); false without one.
    bool GetScriptedObjectPose(WorldCoordinate& at, Zel::Quaternion& orientation) const;
    // The object target while the showing module's orbit camera views it
    // (Answers::objectTargetViewed), else kNoObjectTarget: the drive's world
    // attaches its stand-in of that camera to the object's camera target.
    uint32_t ViewedObjectTarget() const;
    // The key the showing module's camera holds for that object (the link's own address).
    const void* ObjectTargetKey() const { return this; }
    // A vehicle of a drive train the showing module has no train for (a
    // standing train's) is targeted the same way, known by its address (the
    // drive's vehicles stand in no object list, so they have no ids there):
    // an address only compared, never followed, off the drive's thread. It
    // and a placed object's target replace each other. False without one.
    void SetScriptedVehicleTarget(const void* vehicle, const WorldCoordinate& at);
    bool GetScriptedVehicleTarget(const void*& vehicle) const;
    // The drive's world moves the target with its object or vehicle as they
    // move (each step): only while that one is still the target. An object's
    // pose is its camera target's where it has one.
    void FollowScriptedObjectTarget(uint32_t id, const WorldCoordinate& at,
                                    const Zel::Quaternion& orientation = Zel::Quaternion{});
    void FollowScriptedVehicleTarget(const void* vehicle, const WorldCoordinate& at);

    // The drive world's train the showing module drives as its own (the
    // player's), by its train-list id (kNoTrain before a load): the module's
    // train carries that id, and its vehicles are the drive train's in order.
    static constexpr uint32_t kNoTrain = 0xFFFFFFFFu;
    void SetShownTrain(uint32_t id);
    uint32_t GetShownTrain() const;

    // A train of the drive left without vehicles, which went to another
    // (by their train-list ids): the drive world's thread tells it (the
    // scripts read a target of the emptied train as the other's at once);
    // the showing module takes the moves at its serve and a camera on the
    // emptied train moves to the other. The oldest go past kMaxCalls.
    void NoteEmptiedTrain(uint32_t emptied, uint32_t now);
    std::vector<std::pair<uint32_t, uint32_t>> TakeEmptiedTrains();

    // The link of a drive world's interface module (null: not a drive's).
    static DriveInterfaceLink* Of(W2InterfaceModuleHooks& module);

private:
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
    Answers m_answers;
    size_t m_dropped = 0;
    uint32_t m_scriptedCamera = kNoPlacedCamera;
    uint32_t m_objectTarget = kNoObjectTarget;
    // The vehicle targeted in its stead (null: none).
    const void* m_vehicleTarget = nullptr;
    WorldCoordinate m_objectTargetAt;
    Zel::Quaternion m_objectTargetOrientation;
    uint32_t m_shownTrain = kNoTrain;
    std::vector<std::pair<uint32_t, uint32_t>> m_emptied;
};

// A drive world's interface module that carries a link.
class DriveLinkedModule
{
public:
    virtual ~DriveLinkedModule() = default;
    virtual DriveInterfaceLink& GetInterfaceLink() = 0;
};

} // namespace drive
