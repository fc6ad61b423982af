#pragma once

#include "nodes/ClientNode.h"

#include <cstdint>

namespace E2::RenderIface {
struct CameraParameters;
struct CameraFrustum;
} // namespace E2::RenderIface

// The client side of a camera (kind 2): a scene node with a perspective
// projection. SetClipPlane hands the server two builders that make, on its
// thread, a projection whose near plane is a given world-space plane and the
// frustum planes that go with it; they hold copies of what they need.
class ClientCamera : public ClientNode
{
public:
    static constexpr float kDefaultFieldOfView = 1.134464f; // 65 degrees

    ClientCamera() : ClientNode(E2::KindCamera) {}

    void SetNearPlane(float distance);
    void SetFarPlane(float distance);
    // Radians; an aspect of 0 or less takes the viewport's.
    void SetProjection(float fieldOfView, float aspect);
    // plane: (nx, ny, nz, d), normal . X = d on the plane, in world space.
    void SetClipPlane(const float plane[4]);

    float GetNearDistance() const { return m_near; }
    float GetFarDistance() const { return m_far; }
    float GetFieldOfView() const { return m_fieldOfView; }
    float GetAspect() const { return m_aspect; }

    // The builders' work, for the camera-space clip plane K.
    static void BuildObliqueProjection(float fieldOfView, float aspect, const float clip[4],
                                       const E2::RenderIface::CameraParameters& context, float out[16]);
    static void BuildFrustum(const Zel::Vector3& position, const Zel::Vector3& forward, const Zel::Vector3& right,
                             const Zel::Vector3& up, float fieldOfView, float aspect,
                             const E2::RenderIface::CameraParameters& context, E2::RenderIface::CameraFrustum& out);
    // The camera-space form of a world plane for this position and orientation.
    static void CameraSpaceClipPlane(const Zel::Vector3& position, const Zel::Quaternion& orientation,
                                     const float plane[4], float out[4]);

private:
    float m_near = 0.1f;
    float m_far = 1000.0f;
    float m_fieldOfView = kDefaultFieldOfView;
    float m_aspect = 0.0f;
};
