#pragma once

#include "camera/CameraTarget.h"
#include "cameras/CameraWorld.h"
#include "coordinates/WorldCoordinate.h"
#include "actors/ActorCamera.h"
#include "actors/ActorList.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"

#include <cstdint>

// The base of every world camera: an actor whose point carries the camera's
// position and orientation, following a CameraTarget (a train, a cab, a
// placed object). As its world's active camera it pushes focus, orientation
// and field of view into the world and places the sound listener. The base
// view is an orbit: it circles the target at a yaw, pitch and distance,
// keeps 0.65 m above the terrain and looks at a point 2 m above the target.
// Kinds override the view update. Made with CreateActor on the world's
// actor list, whose world must be a CameraWorld; the world's thread does all.
class oCamera : public Actor, public ActorCamera, public TargetCamera
{
public:
    static constexpr float kMinDistance = 15.0f;
    static constexpr float kMaxDistance = 200.0f;
    static constexpr float kMaxPitch = 1.5f;
    static constexpr float kGroundClearance = 0.65f;

    oCamera(ActorList& list, int32_t rank);
    ~oCamera() override;

    // Actor.
    void LateUpdate(float dt) override;
    ActorCamera* AsCamera() override { return this; }

    virtual void SetTarget(CameraTarget* target);
    virtual void ReleaseTarget(CameraTarget* target);
    virtual void SetAngles(float yaw, float pitch, float distance);
    virtual void SetYaw(float yaw) { m_yaw = yaw; }
    virtual void SetPitch(float pitch) { m_pitch = pitch; }
    virtual void SetDistance(float distance) { m_distance = distance; }
    virtual float GetYaw() const { return m_yaw; }
    virtual float GetPitch() const { return m_pitch; }
    virtual float GetDistance() const { return m_distance; }
    // Mouse movement in pixels: yaw and pitch change by 1/500 rad a pixel,
    // pitch held to [-1.5, 1.5].
    virtual void Rotate(float dx, float dy);
    // Distance change, held to [15, 200].
    virtual void Zoom(float delta);
    virtual void UpdateView(float dt);
    virtual void StoreAnglesInTarget();
    virtual void LoadAnglesFromTarget();
    virtual void UpdateListener();

    // ActorCamera.
    void SetActive(bool active) override;
    void ApplyToWorld(ActorWorld& world, bool applyFieldOfView) override;
    int32_t GetRank() const override { return m_rank; }

    // TargetCamera: the target is going away and has let go of the camera.
    void OnTargetDestroyed(CameraTarget& target) override;

    // Stores the coordinate and moves the point to it relative to the render origin.
    void MoveTo(const WorldCoordinate& position);
    // Yaw faces from the first point towards the second (nothing for equal points).
    void SetYawFromPoints(const Zel::Vector3& from, const Zel::Vector3& to);

    CameraTarget* GetTarget() const { return m_target; }
    bool IsActive() const { return m_active != 0; }
    bool IsViewValid() const { return m_viewValid != 0; }
    const WorldCoordinate& GetCameraPosition() const { return m_cameraPosition; }
    float GetFieldOfView() const { return m_fieldOfView; }
    void SetFieldOfView(float fov) { m_fieldOfView = fov; }
    float GetLookYaw() const { return m_lookYaw; }
    float GetLookPitch() const { return m_lookPitch; }
    void SetLookAngles(float yaw, float pitch)
    {
        m_lookYaw = yaw;
        m_lookPitch = pitch;
    }
    void SetLookAtOffset(const Zel::Vector3& offset) { m_lookAtOffset = offset; }
    // Rotate, Zoom and the ground clamp act only once the global clock is past it.
    void SetInputLockTime(double time) { m_inputLockTime = time; }

protected:
    CameraWorld& World() const;
    bool InputUnlocked() const;
    // The sound listener at the camera, with the given velocity reference.
    void PlaceListener(const WorldCoordinate& velocityReference);
    // The camera's point relative to the render origin.
    Zel::Vector3 RenderPosition(const WorldCoordinate& position) const;

    float m_lookYaw = 0.0f;
    float m_lookPitch = 0.0f;
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    float m_distance = 25.0f;
    Zel::Vector3 m_lookAtOffset{0.0f, 0.0f, 2.0f};
    double m_inputLockTime = -1.0;
    float m_fieldOfView = 0.7853982f;
    CameraTarget* m_target = nullptr;
    uint8_t m_active = 0;
    int32_t m_rank;
    WorldCoordinate m_cameraPosition;
    uint8_t m_viewValid = 0;
};
