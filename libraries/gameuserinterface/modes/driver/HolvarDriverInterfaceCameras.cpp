/*
 * Chooses what the driver looks at and through which camera, and turns key and wheel input into
 * camera movement. The target setters record a train, vehicle or object; UpdateCamera derives the
 * focus vehicle and cab interior from it, resolves the chosen mode to one that can be shown and
 * activates that camera. SafeSetCameraMode applies the script camera flags before it hands over to
 * SwitchCameraMode, which prepares the new view and ends in UpdateCamera. The two call each other,
 * so m_cameraMode is stored before UpdateCamera reads it. ApplyFieldOfView repeats the camera
 * update each frame, which lets the view follow changes in the train or its surroundings.
 */
#include "driver/HolvarDriverInterface.h"

#include "hud/HolvarDriverInterfaceHUD.h"
#include "state/WorldClock.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace drivercameras {
constexpr float kPi = 3.14159265358979f;
// Angles are in radians: the cab view zooms between 7.5 and 60 degrees, the other views between 25
// and 65. A newly activated cab view starts at 60 degrees, other cameras at 45.
constexpr float kInteriorFovMin = 0.1308997f, kInteriorFovMax = 1.0471976f;
constexpr float kOtherFovMin = 0.43633232f, kOtherFovMax = 1.134464f;
constexpr float kInteriorFov = 1.0471976f, kDefaultFov = 0.7853982f;

const char* ModeName(int32_t mode)
{
    switch (mode) {
    case 1:
        return "Internal Camera";
    case 2:
        return "External Camera";
    case 3:
        return "Auto Tracking Camera";
    case 4:
        return "Static Camera";
    case 5:
        return "Tunnel External Camera";
    case 6:
        return "Roaming Camera";
    case 7:
        return "Car Camera";
    default:
        return nullptr;
    }
}
} // namespace drivercameras

using namespace drivercameras;

void HolvarDriverInterface::SendCameraStatistic(int32_t mode)
{
    if (const char* name = ModeName(mode))
        m_world.SendUsageStatisticsHit("driver-camera-mode", name);
    else {
        // The longest text, with an int of eleven characters, needs 25 bytes including the
        // terminator.
        char text[48];
        std::snprintf(text, sizeof text, "Unknown mode %d", int(mode));
        m_world.SendUsageStatisticsHit("driver-camera-mode", text);
    }
}

void HolvarDriverInterface::ComputeViewAngles(const WorldCoordinate& from, const WorldCoordinate& to, float& pitch,
                                              float& yaw, float& distance)
{
    // Pitch is measured from the vertical, so a level line gives a quarter turn. A difference of
    // (3, 0, 4) has length 5, pitch acos(0.8), about 0.64, and yaw atan2(1, 0), about 1.57.
    const WorldCoordinate::Vector v = from.Difference(to);
    const float d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Points closer than 0.1 give no usable direction. Callers rely on these fixed values when
    // they have just one point to pass.
    if (d < 0.1f) {
        distance = 50.0f;
        pitch = 1.0f;
        yaw = 2.0f;
        return;
    }
    distance = d;
    // Rounding can push the quotient slightly past 1, where acos would return NaN.
    pitch = std::acos(std::clamp(v.z / d, -1.0f, 1.0f));
    yaw = 2.0f;
    const float nx = v.x / d, ny = v.y / d;
    const float g = std::sqrt(nx * nx + ny * ny);
    // Close to vertical the horizontal part is too short to give a heading, so yaw keeps its value
    // of 2.
    if (g >= 0.1f)
        yaw = std::atan2(nx / g, -ny / g);
}

DrivingTrain* HolvarDriverInterface::GetFocusTrain() const
{
    if (m_focusTrainId == kNoTrain)
        return nullptr;
    return m_world.FindTrain(m_focusTrainId);
}

const void* HolvarDriverInterface::CurrentTargetKey() const
{
    // The setters leave at most one of the three set. The bare pointer serves as identity for
    // comparisons and as the rig's external target.
    if (m_targetTrain)
        return m_targetTrain;
    if (m_targetVehicle)
        return m_targetVehicle;
    return m_targetObject;
}

// The guarded way to change the mode: a request that the script flags or the target do not allow
// is dropped without an answer. Callers that must know whether it worked have to read the mode
// afterwards. Only changes that pass are counted in the statistics.
void HolvarDriverInterface::SafeSetCameraMode(int32_t mode)
{
    if (mode == m_cameraMode)
        return;
    if ((m_scriptCameraFlags & kCamUserModes) == 0)
        return;
    const bool hasTarget = CurrentTargetKey() != nullptr;
    switch (mode) {
    case kModeInternal:
        if ((m_scriptCameraFlags & kCamInternal) == 0 || !hasTarget)
            return;
        if (m_focusVehicle && m_focusVehicle->CannotBeViewed())
            return;
        // A missing interior is logged, unlike the other refusals, because it points to the
        // content of the locomotive.
        if (m_focusVehicle && m_focusVehicle->IsInteriorMissing()) {
            const std::string line = "HolvarDriverInterface::SafeSetCameraMode> Unable to switch to interior camera; "
                                     "locomotive " +
                                     m_focusVehicle->GetDescription() + " is missing an interior";
            VoskLog::LogToCurrent(2, line.c_str());
            return;
        }
        break;
    case kModeExternal:
        if ((m_scriptCameraFlags & kCamExternal) == 0 || !hasTarget)
            return;
        break;
    case kModeTracking:
        if ((m_scriptCameraFlags & kCamTracking) == 0 || !hasTarget)
            return;
        break;
    case kModeRoaming:
    case kModeCar:
        if ((m_scriptCameraFlags & kCamFree) == 0)
            return;
        break;
    default:
        break;
    }
    SwitchCameraMode(mode);
    SendCameraStatistic(mode);
}

// Changes the mode without looking at the script flags, so callers check them where they matter.
// The mode that results can differ from the one asked for: an active editor mode forces roaming, a
// missing interior leads to the external view, and the closing UpdateCamera may switch again.
void HolvarDriverInterface::SwitchCameraMode(int32_t mode)
{
    if (mode == m_cameraMode)
        return;
    // The old interior is told it is no longer viewed while the rig still holds it, before a new
    // interior target replaces it.
    if (m_cameraMode == kModeInternal)
        if (DrivingCabInterior* interior = m_cameras.GetInteriorTarget())
            interior->SetViewed(false);
    if (IsEditorModeActive())
        mode = kModeRoaming;
    const int32_t previous = m_cameraMode;

    if (mode == kModeInternal) {
        DrivingCabInterior* interior = nullptr;
        if (m_focusVehicle) {
            m_world.SetCabinMuffle(1.0f);
            // The focus vehicle's own cab comes first, then the cab vehicle already in use, and
            // last the first vehicle in train order that has a cab.
            if (m_focusVehicle->HasCabInterior())
                m_interiorVehicle = m_focusVehicle;
            else if (!m_interiorVehicle && m_focusVehicle->GetTrain())
                for (DrivingVehicle* v : m_focusVehicle->GetTrain()->GetVehicles())
                    if (v->HasCabInterior()) {
                        m_interiorVehicle = v;
                        break;
                    }
            if (m_interiorVehicle)
                interior = m_interiorVehicle->GetInterior();
        } else {
            m_world.SetCabinMuffle(m_interiorLevelDefault);
            // A targeted placed object's own interior.
            if (m_targetObject)
                interior = m_world.GetObjectInterior(m_targetObject);
        }
        if (!interior) {
            // m_cameraMode still holds the old mode here. If that was external, the nested call
            // returns at once and the view stays as it was.
            SwitchCameraMode(kModeExternal);
            return;
        }
        m_cameras.SetInteriorTarget(interior);
    } else if (mode >= kModeExternal && mode <= kModeStatic) {
        m_world.SetCabinMuffle(1.0f);
        // Coming from roaming, the external camera takes over the roaming distance, so the zoom
        // level carries across.
        if (previous == kModeRoaming) {
            WorldCoordinate focus;
            float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
            m_cameras.RoamingGetView(focus, pitch, yaw, distance);
            m_cameras.SetExternalDistance(distance);
        }
    } else if (mode == kModeRoaming || mode == kModeCar) {
        m_world.SetCabinMuffle(1.0f);
        WorldCoordinate from, to;
        if (previous == kModeInternal) {
            ClearFlags();
            // From the cab there is one point for both ends, so ComputeViewAngles returns its
            // fixed pitch of 1 and distance of 50. The distance is then replaced by the external
            // camera's.
            from = to = m_cameras.GetInteriorPosition();
        } else {
            from = m_cameras.GetExternalPosition();
            to = m_cameras.GetActiveTarget() ? m_cameras.GetExternalTargetPosition() : from;
        }
        float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
        ComputeViewAngles(from, to, pitch, yaw, distance);
        // The computed yaw is replaced by the external camera's heading less a quarter turn, so
        // ComputeViewAngles contributes only the pitch and, outside the cab case, the distance.
        yaw = m_cameras.GetExternalWorldYaw() - kPi * 0.5f;
        if (previous == kModeInternal)
            distance = m_cameras.GetExternalDistance();
        m_cameras.RoamingJumpTo(to, pitch, yaw, distance);
        if (mode == kModeCar)
            m_cameras.ClearCarChoice();
    }
    // Must be stored before UpdateCamera, which resolves the view from it and would otherwise
    // activate the camera of the old mode.
    m_cameraMode = mode;
    m_cameras.ShowCompass(mode == kModeRoaming);
    UpdateCamera();
}

// Finds the interior for the current focus and hands it to the rig when it differs. The search
// through the train accepts powered engines only, while a focus vehicle with its own cab needs no
// engine. The result tells UpdateCamera and GetEffectiveCameraMode whether a cab view is possible.
bool HolvarDriverInterface::UpdateInteriorTarget()
{
    DrivingCabInterior* interior = nullptr;
    if (m_focusVehicle) {
        if (m_focusVehicle->HasCabInterior())
            m_interiorVehicle = m_focusVehicle;
        else if (!m_interiorVehicle && m_focusVehicle->GetTrain())
            for (DrivingVehicle* v : m_focusVehicle->GetTrain()->GetVehicles())
                if (v->HasCabInterior() && v->IsPoweredEngine()) {
                    m_interiorVehicle = v;
                    break;
                }
        if (m_interiorVehicle)
            interior = m_interiorVehicle->GetInterior();
    } else if (m_targetObject) {
        interior = m_world.GetObjectInterior(m_targetObject);
    }
    if (m_cameras.GetInteriorTarget() != interior)
        m_cameras.SetInteriorTarget(interior);
    // The last announced interior is kept apart from the rig's target because SwitchCameraMode
    // also sets that target. Comparing with the rig would miss those changes.
    if (interior != m_lastAnnouncedInterior) {
        PostToLibrary("Camera", "Interior-Changed");
        m_lastAnnouncedInterior = interior;
    }
    return interior != nullptr;
}

DrivingCabInterior* HolvarDriverInterface::GetInteriorObject() const
{
    return m_cameras.GetInteriorTarget();
}

// Brings focus, interior, active camera and notices into line with the target and the chosen mode,
// and can be called at any time for that. Where it calls SwitchCameraMode it returns straight
// after, because the switch has already run this method again with the new mode.
void HolvarDriverInterface::UpdateCamera()
{
    // 1. The focus vehicle follows the target.
    DrivingVehicle* focus = nullptr;
    if (m_targetTrain)
        focus = m_targetTrain->GetActiveVehicle();
    else
        focus = m_targetVehicle;
    m_focusVehicle = focus;
    m_highlightedVehicle = focus;

    const bool hasInterior = UpdateInteriorTarget();

    const uint32_t freeFlags = kCamUserModes | kCamFree;
    const bool freeAllowed = (m_scriptCameraFlags & freeFlags) == freeFlags;
    // A focus vehicle that cannot be viewed sends the camera roaming. The test for roaming keeps
    // the nested update from coming back here without end.
    if (m_focusVehicle && m_focusVehicle->CannotBeViewed() && !m_keepCameraMode && m_cameraMode != kModeRoaming &&
        freeAllowed) {
        SwitchCameraMode(kModeRoaming);
        SendCameraStatistic(kModeRoaming);
        return;
    }
    // The cab vehicle is kept while the focus moves along the same train, and let go once it is
    // outside the focus vehicle's train or cannot be viewed.
    if (m_interiorVehicle) {
        DrivingTrain* train = m_focusVehicle ? m_focusVehicle->GetTrain() : nullptr;
        bool member = false;
        if (train)
            for (DrivingVehicle* v : train->GetVehicles())
                member = member || v == m_interiorVehicle;
        if (!member || m_interiorVehicle->CannotBeViewed())
            m_interiorVehicle = nullptr;
    }

    // 5. Mode resolution with fallbacks, then 6. activation.
    int32_t a = m_cameraMode;
    if (a == kModeNone) {
        SwitchCameraMode(kModeExternal);
        return;
    }
    if ((a == kModeStatic || a == kModeTunnel) && freeAllowed) {
        SwitchCameraMode(kModeRoaming);
        SendCameraStatistic(kModeRoaming);
        return;
    }
    // Only the local mode falls back. m_cameraMode stays internal, so the cab view returns by
    // itself once an interior is found.
    if (a == kModeInternal && !hasInterior)
        a = kModeExternal;
    const bool tunnel = m_focusVehicle && m_focusVehicle->IsInEnclosedTunnel();
    bool enclosed = m_world.GetEnclosedView();
    // At most two passes: tracking without a usable camera becomes external, and the second pass
    // leaves the loop. In a tunnel, tracking turns into the tunnel view before a tracking camera
    // is sought.
    for (;;) {
        if ((a == kModeExternal || a == kModeTracking) && tunnel)
            a = kModeTunnel;
        if (a == kModeTracking) {
            if (m_cameras.SelectTrackingCamera(m_focusVehicle)) {
                // Set here because the switch below has no case for tracking.
                enclosed = false;
                break;
            }
            a = kModeExternal;
            continue;
        }
        break;
    }
    switch (a) {
    case kModeInternal:
        m_cameras.Activate(DrivingCameraRig::Camera::Interior);
        // A cab view counts as enclosed only while the focus vehicle is in a tunnel.
        enclosed = tunnel;
        break;
    case kModeExternal:
        m_cameras.SetExternalTarget(CurrentTargetKey());
        m_cameras.Activate(DrivingCameraRig::Camera::External);
        enclosed = false;
        break;
    case kModeTunnel:
        m_cameras.SetExternalTarget(CurrentTargetKey());
        m_cameras.Activate(DrivingCameraRig::Camera::Above);
        enclosed = true;
        break;
    case kModeRoaming:
        m_cameras.Activate(DrivingCameraRig::Camera::Roaming);
        enclosed = false;
        break;
    case kModeCar:
        m_cameras.Activate(DrivingCameraRig::Camera::Car);
        enclosed = true;
        break;
    default:
        break;
    }
    m_world.SetEnclosedView(enclosed);

    // 7. Target notice.
    const void* node = CurrentTargetKey();
    // Announced once per change, to the train itself when one is targeted and otherwise to the
    // interface library.
    if (node != m_lastTargetNode) {
        if (m_targetTrain)
            m_targetTrain->PostMessage("Camera", "Target-Changed");
        else
            PostToLibrary("Camera", "Target-Changed");
        m_lastTargetNode = node;
        UpdateDriverBar();
    }
    // 8. Mode notice.
    if (m_world.HasInterfaceLibrary() && m_cameraMode != m_lastNotifiedMode) {
        switch (m_cameraMode) {
        case 1:
            PostToLibrary("Camera", "Internal-View");
            break;
        case 2:
            PostToLibrary("Camera", "External-View");
            break;
        case 3:
            PostToLibrary("Camera", "Tracking-View");
            break;
        case 6:
        case 7:
            PostToLibrary("Camera", "Roaming-View");
            break;
        default:
            break;
        }
        m_lastNotifiedMode = m_cameraMode;
    }
}

// Tells which view the chosen mode amounts to now without changing m_cameraMode. It is not a pure
// query: looking for the interior can set the rig's interior target and post Interior-Changed, and
// the tracking case asks the rig to select a camera.
int32_t HolvarDriverInterface::GetEffectiveCameraMode()
{
    const bool tunnel = m_focusVehicle && m_focusVehicle->IsInEnclosedTunnel();
    switch (m_cameraMode) {
    case kModeInternal:
        if (UpdateInteriorTarget())
            return kModeInternal;
        return tunnel ? kModeTunnel : kModeExternal;
    case kModeTracking:
        if (m_cameras.SelectTrackingCamera(m_focusVehicle))
            return kModeTracking;
        return tunnel ? kModeTunnel : kModeExternal;
    case kModeExternal:
        return tunnel ? kModeTunnel : kModeExternal;
    default:
        return m_cameraMode;
    }
}

bool HolvarDriverInterface::CanTarget(DrivingTrain* train) const
{
    if (train && train->IsHiddenFromConsistMenu())
        return false;
    const void* current = CurrentTargetKey();
    // Null passes only while nothing is targeted, so TrySetCameraTarget cannot be used to drop a
    // target.
    if (!train)
        return current == nullptr;
    // The current target carries the camera-target mark already.
    if (train == current)
        return false;
    return (m_scriptCameraFlags & kCamOtherTrains) != 0;
}

// Makes a train the target and also the focus train that the user controls. Null clears the target
// and goes roaming but leaves m_focusTrainId alone, so the user still controls the same train
// while looking around.
void HolvarDriverInterface::SetCameraTarget(DrivingTrain* train)
{
    if (train && train == m_targetTrain)
        return;
    m_targetTrain = train;
    m_targetVehicle = nullptr;
    m_targetObject = nullptr;
    m_cameras.SetExternalTarget(train);
    if (train) {
        // The former focus train loses its focus before the id is overwritten, as GetFocusTrain
        // finds it through that id.
        if (DrivingTrain* previous = GetFocusTrain(); previous && previous != train)
            previous->SetFocusState(false);
        m_focusTrainId = train->GetId();
        train->SetFocusState(true);
        if (m_cameras.GetActive() == DrivingCameraRig::Camera::Roaming)
            SwitchCameraMode(kModeExternal);
        // A cab in another train is dropped, so the next interior search starts from the new
        // train.
        if (m_interiorVehicle && m_interiorVehicle->GetTrain() != train)
            m_interiorVehicle = nullptr;
    } else
        SwitchCameraMode(kModeRoaming);
    if (m_cameraMode == kModeNone)
        SwitchCameraMode(kModeExternal);
    UpdateDriverBar();
    UpdateInputContext();
}

void HolvarDriverInterface::SetCameraTargetVehicle(DrivingVehicle* vehicle)
{
    if (!vehicle) {
        SetCameraTarget(nullptr);
        return;
    }
    if (vehicle == m_targetVehicle)
        return;
    m_targetTrain = nullptr;
    m_targetVehicle = vehicle;
    m_targetObject = nullptr;
    m_cameras.SetExternalTarget(vehicle);
    SwitchCameraMode(kModeExternal);
    // The view is lined up from the active vehicle of the controlled train towards the chosen one.
    // The focus train itself does not change here.
    if (DrivingTrain* focus = GetFocusTrain(); focus && focus->GetActiveVehicle())
        m_cameras.LookExternalFrom(focus->GetActiveVehicle()->GetPosition(), vehicle->GetPosition());
    UpdateDriverBar();
    UpdateInputContext();
}

void HolvarDriverInterface::SetCameraTargetObject(const void* object)
{
    if (!object) {
        SetCameraTarget(nullptr);
        return;
    }
    if (object == m_targetObject && !m_targetTrain && !m_targetVehicle)
        return;
    m_targetTrain = nullptr;
    m_targetVehicle = nullptr;
    m_targetObject = object;
    m_cameras.SetExternalTarget(object);
    SwitchCameraMode(kModeExternal);
    UpdateDriverBar();
    UpdateInputContext();
}

void HolvarDriverInterface::TrySetCameraTarget(DrivingTrain* train)
{
    if (CanTarget(train))
        SetCameraTarget(train);
}

bool HolvarDriverInterface::UserSelectVehicle(DrivingVehicle* vehicle)
{
    if (!vehicle || !vehicle->GetTrain() || vehicle->GetTrain()->IsHiddenFromConsistMenu())
        return false;
    DrivingTrain* train = vehicle->GetTrain();
    if (train != GetFocusTrain() && (m_scriptCameraFlags & kCamOtherTrains) == 0)
        return false;
    // Needs the along-train flag; without it the train can still become the target, but its active
    // vehicle stays. The summary is copied only within the focus train and outside the roaming and
    // car views.
    if (m_scriptCameraFlags & kCamAlongTrain)
        train->SetActiveVehicle(vehicle,
                                train == GetFocusTrain() && m_cameraMode != kModeRoaming && m_cameraMode != kModeCar);
    if (CanTarget(train))
        SetCameraTarget(train);
    // Covers a train that was the target already, for which CanTarget is false and SetCameraTarget
    // did not run to end the free view.
    if (m_cameraMode == kModeRoaming || m_cameraMode == kModeCar)
        SafeSetCameraMode(kModeExternal);
    UpdateCamera();
    return true;
}

void HolvarDriverInterface::MoveAlongTrain(int32_t direction)
{
    DrivingTrain* train = GetFocusTrain();
    if (!train || direction < 0 || direction > 1 || (m_scriptCameraFlags & kCamAlongTrain) == 0)
        return;
    DrivingVehicle* vehicle = train->GetActiveVehicle();
    if (!vehicle)
        return;
    // Direction 0 means link 0 and direction 1 link 1, swapped on a turned vehicle: direction 0 on
    // a reversed one takes link 1. The cab view goes by the vehicle's own reversal, the outside
    // views by that of its links.
    const bool internal = m_cameraMode == kModeInternal;
    const bool reversed = internal ? vehicle->IsReversed() : vehicle->IsLinkReversed();
    int32_t link = direction == 0 ? 0 : 1;
    if (reversed)
        link = 1 - link;
    DrivingVehicle* previous = vehicle;
    DrivingVehicle* next = vehicle->GetNeighbour(link);
    // Inside the cab, walk on past wagons to the next vehicle with a cab.
    while (internal && next && !next->HasCabInterior()) {
        // Each vehicle numbers its links by its own orientation, so the way onward is the side
        // that does not lead back to the previous one. Without a further cab the walk ends at null
        // and the active vehicle stays.
        DrivingVehicle* far = next->GetNeighbour(0) == previous ? next->GetNeighbour(1) : next->GetNeighbour(0);
        previous = next;
        next = far;
    }
    if (next)
        train->SetActiveVehicle(next, true);
    UpdateCamera();
}

void HolvarDriverInterface::FindObject(DrivingTrain* train, DrivingVehicle* vehicle, const WorldCoordinate* position)
{
    const uint32_t freeFlags = kCamUserModes | kCamFree;
    // Arguments count in the order train, vehicle, position, and with none of them the search
    // dialog opens. A vehicle without a train falls through to the position.
    if (!train && !vehicle && !position) {
        if (m_cameraMode == kModeRoaming || (m_scriptCameraFlags & freeFlags) == freeFlags)
            m_dialogs.OpenFindObject();
        return;
    }
    if (train) {
        // This is refused while nothing is targeted, but SetCameraTarget then leaves the roaming
        // camera for the external one itself.
        SafeSetCameraMode(kModeExternal);
        if (CanTarget(train))
            SetCameraTarget(train);
        return;
    }
    if (vehicle && vehicle->GetTrain()) {
        SafeSetCameraMode(kModeExternal);
        // The vehicle becomes active before its train is targeted, because UpdateCamera takes the
        // focus from the train's active vehicle.
        vehicle->GetTrain()->SetActiveVehicle(vehicle, false);
        TrySetCameraTarget(vehicle->GetTrain());
        UpdateCamera();
        return;
    }
    if (position) {
        if (m_cameraMode != kModeRoaming && (m_scriptCameraFlags & freeFlags) == freeFlags) {
            SwitchCameraMode(kModeRoaming);
            SendCameraStatistic(kModeRoaming);
        }
        m_cameras.RoamingSetTarget(*position);
    }
}

void HolvarDriverInterface::MoveRoamingCameraTo(const WorldCoordinate& position)
{
    const uint32_t freeFlags = kCamUserModes | kCamFree;
    if (m_cameraMode != kModeRoaming && (m_scriptCameraFlags & freeFlags) == freeFlags) {
        SwitchCameraMode(kModeRoaming);
        SendCameraStatistic(kModeRoaming);
    }
    WorldCoordinate focus;
    float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
    // Read after the switch above, which places the roaming camera anew. The jump then changes the
    // position only and keeps angles and distance.
    m_cameras.RoamingGetView(focus, pitch, yaw, distance);
    m_cameras.RoamingJumpTo(position, pitch, yaw, distance);
}

void HolvarDriverInterface::OnTrainDeleted(DrivingTrain* train)
{
    if (!train)
        return;
    // The train is still used here and in the comparisons below, so this must be called before it
    // is destroyed.
    train->PostMessage("Train", "Deleted");
    if (m_interiorVehicle && m_interiorVehicle->GetTrain() == train)
        m_interiorVehicle = nullptr;
    if (train == m_targetTrain || (m_targetVehicle && m_targetVehicle->GetTrain() == train)) {
        m_targetTrain = nullptr;
        m_targetVehicle = nullptr;
        m_focusVehicle = nullptr;
        m_highlightedVehicle = nullptr;
        m_focusTrainId = kNoTrain;
        m_cameras.SetExternalTarget(nullptr);
    } else if (train->GetId() == m_focusTrainId)
        m_focusTrainId = kNoTrain;
}

void HolvarDriverInterface::OnVehicleDeleted(DrivingVehicle* vehicle)
{
    if (!vehicle)
        return;
    // The targets are cleared before the switch to roaming, because the UpdateCamera inside it
    // reads them and would take up the vanishing vehicle again.
    if (vehicle == m_focusVehicle) {
        m_focusVehicle = nullptr;
        m_targetTrain = nullptr;
        m_targetVehicle = nullptr;
        m_focusTrainId = kNoTrain;
        m_cameras.SetExternalTarget(nullptr);
        const uint32_t freeFlags = kCamUserModes | kCamFree;
        if (m_cameraMode == kModeExternal && (m_scriptCameraFlags & freeFlags) == freeFlags) {
            SwitchCameraMode(kModeRoaming);
            SendCameraStatistic(kModeRoaming);
        }
    }
    if (vehicle == m_interiorVehicle) {
        m_interiorVehicle = nullptr;
        // Run at once so that the rig receives another interior or none in place of this
        // vehicle's.
        UpdateInteriorTarget();
    }
    if (vehicle == m_highlightedVehicle)
        m_highlightedVehicle = nullptr;
    if (vehicle == m_targetVehicle)
        m_targetVehicle = nullptr;
}

void HolvarDriverInterface::ChangeFieldOfView(float delta)
{
    const bool internal = m_cameraMode == kModeInternal;
    // The range follows the chosen mode. At the limit the clamped value equals the old one, so
    // nothing is marked for sending to the rig.
    const float value = std::clamp(m_fieldOfView + delta, internal ? kInteriorFovMin : kOtherFovMin,
                                   internal ? kInteriorFovMax : kOtherFovMax);
    if (value != m_fieldOfView) {
        m_fieldOfView = value;
        m_fieldOfViewDirty = true;
    }
}

void HolvarDriverInterface::ApplyFieldOfView()
{
    // The camera must be settled first, since the comparison below resets the zoom whenever the
    // active camera or its target has changed. User zoom therefore lasts only as long as both stay
    // the same.
    UpdateCamera();
    const DrivingCameraRig::Camera active = m_cameras.GetActive();
    const void* target = m_cameras.GetActiveTarget();
    if (active != m_lastActiveCamera || target != m_lastActiveTarget) {
        m_fieldOfView = active == DrivingCameraRig::Camera::Interior ? kInteriorFov : kDefaultFov;
        m_fieldOfViewDirty = true;
        m_lastActiveCamera = active;
        m_lastActiveTarget = target;
    }
    if (m_fieldOfViewDirty) {
        m_cameras.SetFieldOfView(m_fieldOfView);
        m_fieldOfViewDirty = false;
    }
}

// Builds up a rate by 1 per call while a key is held, up to 10 either way, and halves it after
// release. From 4 it runs 2, 1, 0.5 and then 0, as 0.25 is below the cut-off. With both keys held,
// down wins.
void HolvarDriverInterface::StepRate(float& rate, bool down, bool up)
{
    if (down)
        rate = std::max(-10.0f, rate - 1.0f);
    else if (up)
        rate = std::min(10.0f, rate + 1.0f);
    else {
        rate *= 0.5f;
        if (std::fabs(rate) < 0.5f)
            rate = 0.0f;
    }
}

void HolvarDriverInterface::MoveCameraByKeys(float dt)
{
    const float s = dt * ((m_cameraKeys & kKeyShift) ? 0.1f : 1.0f);
    const DrivingCameraRig::Camera active = m_cameras.GetActive();
    if (active == DrivingCameraRig::Camera::Interior) {
        // Turning slows as the view narrows: the factor is 0.2 at the smallest field of view and 1
        // at the widest, since 0.9162979 is the width of the interior range. Shift has already cut
        // s to a tenth.
        const float step = ((m_fieldOfView - 0.1308997f) * 0.8f / 0.9162979f + 0.2f) * s;
        const float k = m_world.GetSetting("general", "invert-view", false) ? -1.0f : 1.0f;
        float yaw = 0.0f, pitch = 0.0f;
        if (m_cameraKeys & kKeyLeft)
            yaw += step;
        if (m_cameraKeys & kKeyRight)
            yaw -= step;
        if (m_cameraKeys & kKeyUp)
            pitch += step * k;
        if (m_cameraKeys & kKeyDown)
            pitch -= step * k;
        if (yaw != 0.0f || pitch != 0.0f)
            m_cameras.TurnInterior(yaw, pitch);
        if (m_cameraKeys & kKeyZoomIn)
            ChangeFieldOfView(-0.5f * s);
        if (m_cameraKeys & kKeyZoomOut)
            ChangeFieldOfView(0.5f * s);
    } else if (active == DrivingCameraRig::Camera::External) {
        // The rates are stepped on each call even without keys held, which lets the movement run
        // out smoothly after release.
        StepRate(m_externalYawRate, (m_cameraKeys & kKeyRight) != 0, (m_cameraKeys & kKeyLeft) != 0);
        StepRate(m_externalPitchRate, (m_cameraKeys & kKeyDown) != 0, (m_cameraKeys & kKeyUp) != 0);
        StepRate(m_externalZoomRate, (m_cameraKeys & kKeyZoomIn) != 0, (m_cameraKeys & kKeyZoomOut) != 0);
        if (m_externalYawRate != 0.0f || m_externalPitchRate != 0.0f)
            m_cameras.TurnExternal(s * m_externalYawRate * 70.0f, s * m_externalPitchRate * 70.0f);
        if (m_externalZoomRate != 0.0f)
            m_cameras.ZoomExternal(s * m_externalZoomRate * 5.0f);
    }
}

void HolvarDriverInterface::SetCameraKeyBits(uint32_t bits, bool on)
{
    // Key changes are ignored until the world is loaded and ready.
    if (!m_world.IsLoadedAndReady())
        return;
    if (on)
        m_cameraKeys |= bits;
    else
        m_cameraKeys &= ~bits;
}

bool HolvarDriverInterface::OnWindowKey(int32_t key, bool pressed, bool shift)
{
    uint32_t bits = 0;
    switch (key) {
    case 16:
    case 161:
        bits = kKeyShift;
        break;
    case 17:
    case 163:
        bits = kKeyControl;
        break;
    case 33:
        bits = kKeyZoomIn;
        break;
    case 34:
        bits = kKeyZoomOut;
        break;
    case 37:
        bits = kKeyLeft;
        break;
    case 38:
        bits = kKeyUp;
        break;
    case 39:
        bits = kKeyRight;
        break;
    case 40:
        bits = kKeyDown;
        break;
    default:
        break;
    }
    if (bits == 0)
        return false;
    // The Shift bit travels with the key: left with Shift held gives 1 | 256 = 257, and both bits
    // are set or cleared together.
    if (shift)
        bits |= kKeyShift;
    SetCameraKeyBits(bits, pressed);
    return true;
}

bool HolvarDriverInterface::OnMouseWheel(float x)
{
    const DrivingCameraRig::Camera active = m_cameras.GetActive();
    const bool fast = (m_cameraKeys & kKeyShift) != 0;
    // In the cab, or with Control held, the wheel changes the field of view. A delta of 1 narrows
    // it by 0.05 radians, about 3 degrees.
    if (active == DrivingCameraRig::Camera::Interior || (m_cameraKeys & kKeyControl) != 0) {
        ChangeFieldOfView(x * -0.05f);
        return true;
    }
    if (m_hud && m_hud->GetMapViewFlag())
        return true;
    // Zooming can change whether the HUD counts the view as a map, so the answer is taken before
    // and after, and ShowMap is called only when the two differ.
    const bool mapBefore = m_hud && m_hud->IsMapView();
    if (active == DrivingCameraRig::Camera::Roaming) {
        WorldCoordinate focus;
        float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
        m_cameras.RoamingGetView(focus, pitch, yaw, distance);
        m_cameras.RoamingSetDistance(distance + (fast ? x * 0.1f : x));
    } else if (active == DrivingCameraRig::Camera::External)
        m_cameras.ZoomExternal(fast ? x * -0.25f : x * -2.5f);
    else if (active == DrivingCameraRig::Camera::Car)
        m_cameras.RoamingSetDistance(m_cameras.GetExternalDistance() + x);
    if (m_hud && (active == DrivingCameraRig::Camera::Roaming || active == DrivingCameraRig::Camera::External)) {
        const bool mapAfter = m_hud->IsMapView();
        if (mapAfter != mapBefore)
            m_hud->ShowMap(mapAfter, true);
    }
    return true;
}

void HolvarDriverInterface::OnFocusLost()
{
    // Releases that happen while the window lacks focus may not arrive here, so held keys are
    // dropped now; otherwise the camera could go on moving.
    m_cameraKeys = 0;
    m_keyMap.ReleaseAll();
}

bool HolvarDriverInterface::OnShortcut(const KeyboardMap::KeyEvent& event)
{
    const bool handled = m_keyMap.HandleKey(m_inputContext, event);
    // The control sets get the key whether or not the key map used it, but the result reports the
    // key map alone.
    m_world.DispatchControlSetKey(m_inputContext, event);
    return handled;
}
