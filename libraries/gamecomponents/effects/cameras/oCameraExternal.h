#pragma once

#include "cameras/CameraZoomInterface.h"
#include "cameras/oCamera.h"

// The driving mode's external camera: the orbit of the base camera, with a
// distance that glides toward where zooming heads (7 dt of the way each
// frame) over 10 m to 50 km, a pitch that the far-zoom limit lowers (and
// gives back when zooming in again), and the stitched meshes faded out from
// 700 m to 1000 m.
class oCameraExternal : public oCamera, public CameraZoomInterface
{
public:
    static constexpr float kNoSavedPitch = -999.0f;

    oCameraExternal(ActorList& list, CameraWorld* world, int32_t rank);

    void LateUpdate(float dt) override;
    void SetAngles(float yaw, float pitch, float distance) override;
    void SetDistance(float distance) override;
    void ApplyToWorld(ActorWorld& world, bool applyDetail) override;
    // The driving module's zoom (scaled, not immediate): the step grows with
    // the distance (1 % of it, between 5 and 2500 m a unit).
    virtual void ZoomBy(float delta, bool scaled, bool immediate);
    // The compass direction of the view.
    virtual float GetHeading() const;

    // CameraZoomInterface.
    float GetViewDistance() const override { return m_distance; }
    CameraWorld* GetOwningWorld() const override { return m_world; }

    float GetDesiredDistance() const { return m_desiredDistance; }
    float GetSavedPitch() const { return m_savedPitch; }

private:
    CameraWorld* m_world;
    float m_savedPitch = kNoSavedPitch;
    float m_desiredDistance = 25.0f;
};
