#pragma once

#include <cstdint>
#include <vector>

#include "math/ZelQuaternion.h"
#include "memory/CXSafePointer.h"
#include "coordinates/WorldCoordinate.h"

class CameraTarget;

// What a target needs of a camera that follows it.
class TargetCamera
{
public:
    virtual ~TargetCamera() = default;
    // The target is going away; it has already let go of the camera.
    virtual void OnTargetDestroyed(CameraTarget& target) = 0;
};

// Anything a camera can follow or look out of: a train, a map camera, a cab. It
// keeps the cameras that follow it and the view they last had (heading, pitch,
// distance), so a camera coming back finds its old view, and a chain of targets
// (a vehicle inside its train) shares one view through its root.
class CameraTarget : public CXSafePointerTarget
{
public:
    CameraTarget() = default;
    // Each camera is taken off the list before it is told, so one that does not
    // remove itself cannot hold the destruction up.
    virtual ~CameraTarget();

    virtual WorldCoordinate GetPosition() { return WorldCoordinate{}; }
    virtual Zel::Quaternion GetOrientation() { return Zel::Quaternion{}; }
    virtual void SetAttached(int32_t attached) { m_attached = attached; }
    virtual void OnCameraAttached(TargetCamera* /*camera*/) {}
    virtual void OnCameraDetached(TargetCamera* /*camera*/) {}
    // The camera that now shows the world from this target, or null when the
    // one that did stopped being its world's active camera.
    virtual void SetActiveCamera(TargetCamera* /*camera*/) {}
    virtual void OnInteriorCameraUse(TargetCamera* /*camera*/, bool /*inUse*/) {}
    virtual void* GetFocusObject() { return nullptr; }

    void AddCamera(TargetCamera* camera);
    void RemoveCamera(TargetCamera* camera);
    void GetView(float& heading, float& pitch, float& distance);
    void SetView(float heading, float pitch, float distance);
    void SetParentTarget(CameraTarget* parent);

    CameraTarget* GetParentTarget() const { return m_parent.Get(); }
    size_t GetCameraCount() const { return m_cameras.size(); }
    int32_t GetAttached() const { return m_attached; }

private:
    std::vector<TargetCamera*> m_cameras;
    int32_t m_attached = 0;
    // Watched: a parent (a train) may go before the targets that name it.
    CXSafePointer<CameraTarget> m_parent;
    float m_heading = -1.5707964f;
    float m_pitch = -0.31415927f;
    float m_distance = 25.0f;
};
