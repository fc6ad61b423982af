#pragma once

#include "driver/DriverServices.h"

#include <functional>

class ActorList;
class CameraTarget;
class oCamera;
class oCameraExternal;
class oCameraInterior;
class oCameraRoaming;

// The world's cameras (the effects subsystem's actors) as the driving module
// runs them: the external orbit camera, the roaming camera with its free
// camera control, and the interior camera when the world has one. The module
// names its targets as its own trains and vehicles; the resolver turns one of
// them into the world's camera target (null: none). Activation goes through
// the actor list, so exactly one of the cameras is the world's view.
//
// Cameras the world does not give answer as idle (no tracking cameras, no
// car camera). Everything runs on the world-state thread.
class DrivingCameraRigOverCameras : public DrivingCameraRig
{
public:
    using TargetResolver = std::function<CameraTarget*(const void* target)>;

    DrivingCameraRigOverCameras(ActorList& list, oCameraExternal& external, oCameraRoaming& roaming,
                                oCameraInterior* interior, TargetResolver resolve);

    Camera GetActive() const override { return m_active; }
    void Activate(Camera camera) override;
    bool SelectTrackingCamera(DrivingVehicle* focus) override;

    void SetExternalTarget(const void* target) override;
    const void* GetActiveTarget() const override;
    WorldCoordinate GetExternalPosition() const override;
    WorldCoordinate GetExternalTargetPosition() const override;
    float GetExternalDistance() const override;
    void SetExternalDistance(float distance) override;
    float GetExternalYaw() const override;
    float GetExternalPitch() const override;
    float GetExternalWorldYaw() const override;
    void SetExternalView(float yaw, float pitch, float distance) override;
    void TurnExternal(float yaw, float pitch) override;
    void ZoomExternal(float delta) override;
    void LookExternalFrom(const WorldCoordinate& from, const WorldCoordinate& to) override;

    void SetInteriorTarget(DrivingCabInterior* interior) override { m_interiorTarget = interior; }
    DrivingCabInterior* GetInteriorTarget() const override { return m_interiorTarget; }
    WorldCoordinate GetInteriorPosition() const override;
    void TurnInterior(float yaw, float pitch) override;
    void StepInteriorViewPoint(int32_t step, bool fast) override;

    void RoamingJumpTo(const WorldCoordinate& at, float pitch, float yaw, float distance) override;
    void RoamingSetTarget(const WorldCoordinate& at) override;
    void RoamingGetView(WorldCoordinate& focus, float& pitch, float& yaw, float& distance) const override;
    void RoamingSetDistance(float distance) override;
    WorldCoordinate GetRoamingCameraPosition() const override;
    void RoamingWriteState(CXStream& stream) const override;
    void RoamingReadState(CXStream& stream) override;
    bool RoamingHasTarget() const override { return false; }
    void ShowCompass(bool on) override;
    void ClearCarChoice() override {}
    void SetFieldOfView(float radians) override;

private:
    oCamera* CameraOf(Camera camera) const;

    ActorList& m_list;
    oCameraExternal& m_external;
    oCameraRoaming& m_roaming;
    oCameraInterior* m_interior;
    TargetResolver m_resolve;
    Camera m_active = Camera::None;
    const void* m_target = nullptr;
    DrivingCabInterior* m_interiorTarget = nullptr;
};
