#pragma once

#include "coordinates/WorldCoordinate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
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
// Lock order: m_lock alone; no posted call runs under it.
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
    // False without a target.
    bool GetScriptedObjectTarget(WorldCoordinate& at) const;
    // The key the showing module's camera holds for that object (the link's own address).
    const void* ObjectTargetKey() const { return this; }

    // The link of a drive world's interface module (null: not a drive's).
    static DriveInterfaceLink* Of(W2InterfaceModuleHooks& module);

private:
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
    Answers m_answers;
    size_t m_dropped = 0;
    uint32_t m_scriptedCamera = kNoPlacedCamera;
    uint32_t m_objectTarget = kNoObjectTarget;
    WorldCoordinate m_objectTargetAt;
};

// A drive world's interface module that carries a link.
class DriveLinkedModule
{
public:
    virtual ~DriveLinkedModule() = default;
    virtual DriveInterfaceLink& GetInterfaceLink() = 0;
};

} // namespace drive
