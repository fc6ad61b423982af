#pragma once

#include "scene/RenderNode.h"

#include <functional>

namespace E2 {

class SceneView;

namespace RenderIface {
// What a custom projection is built from.
struct CameraParameters
{
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float aspect = 0.0f;
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    uint32_t frameArgument = 0;
    bool d3d = false;
    bool floatDepth = false;
    bool floatDepthCapable = false;
};
// The six planes a custom frustum function fills.
struct CameraFrustum
{
    FrustumPlane* planes = nullptr;
    float left = 0, right = 0, top = 0, bottom = 0;
    Vector3 position;
    Quaternion orientation;
};
} // namespace RenderIface

// The server's camera: a parentable node that owns a view's projection and
// caches its world transform, view matrix and frustum planes. It looks along
// its local -Z axis with +Y up.
class RenderCamera : public RenderParentableNode
{
public:
    using ProjectionFunction =
        std::function<void(uint32_t, const RenderIface::CameraParameters&, Matrix4&, Zel::ReferenceCount*&)>;
    using FrustumFunction =
        std::function<void(const RenderIface::CameraParameters&, RenderIface::CameraFrustum&, Zel::ReferenceCount*)>;

    enum Kind : int32_t
    {
        kPerspective = 0,
        kOrthographic = 1,
        kCustom = 2
    };
    enum Plane : int32_t
    {
        kNear = 0,
        kLeft,
        kRight,
        kTop,
        kBottom,
        kFar
    };
    static constexpr float kDefaultFieldOfView = 1.134464f; // 65 degrees

    RenderCamera();
    // A copy has the projection values and the custom object but no functions.
    RenderCamera(const RenderCamera& other);
    ~RenderCamera() override;

    bool IsNodeType(int32_t type) const override { return type == kNodeCamera || type == kNodeParentable; }
    void SetPosition(const Vector3& position) override;
    void SetOrientation(const Quaternion& orientation) override;
    void SetTransform(const Vector3& position, const Quaternion& orientation) override;
    // The cached values, refreshed through the parent chain when dirty.
    bool GetWorldPosition(Vector3& out) const override;
    bool GetWorldOrientation(Quaternion& out) const override;

    void SetClipPlanes(float nearDistance, float farDistance);
    void SetClipPlane(float value, bool nearPlane);
    void SetProjection(int32_t kind, float value, float aspect);
    void SetFrustum(int32_t kind, float left, float right, float top, float bottom, float nearDistance,
                    float farDistance);
    void SetCustomProjection(ProjectionFunction projection, FrustumFunction frustum);
    float GetFieldOfView() const;
    void UpdateProjection(uint32_t frameA, uint32_t frameB, const SceneView* view);
    void LookAt(const Vector3& target, const Vector3& up);
    void SetClipAdjustment(const Matrix4& matrix) { m_clipAdjust = matrix; }
    void WidenForFeedback(const SceneView* view);

    const Matrix4& GetProjectionMatrix() const { return m_projection; }
    const Matrix4& GetViewMatrix();
    const Vector3& GetCachedWorldPosition();
    void UpdateFrustumPlanes();
    const FrustumPlane* GetFrustumPlanes() const { return m_planes; }
    // Everything a cull reads, rebuilt at once (the update stage calls it so
    // that culls on other threads only read the camera).
    void PrepareForCull();

    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    float GetAspect() const { return m_aspect; }
    float GetLeft() const { return m_left; }
    float GetRight() const { return m_right; }
    float GetTop() const { return m_top; }
    float GetBottom() const { return m_bottom; }
    bool IsExplicitFrustum() const { return m_explicit != 0; }
    int32_t GetKind() const { return m_kind; }
    const Rotation3& GetRotation() const { return m_rotation; }
    Zel::ReferenceCount* GetCustomObject() const { return m_customObject; }

    // Depth conventions fixed at server start: a 0..1 depth range (the
    // Direct3D 11 device) and whether float depth buffers are supported.
    static void SetServerDepthConventions(bool zeroToOne, bool floatDepthCapable);
    static bool IsServerDepthZeroToOne();

    // The perspective matrix for the extents under the given conventions.
    static Matrix4 Perspective(float l, float r, float t, float b, float n, float f, bool zeroToOne, bool floatDepth,
                               bool floatCapable);

private:
    void MarkAllDirty();
    void RefreshWorldCaches();
    void BuildPerspective(const SceneView* view);

    float m_near = 0.0f;
    float m_far = 0.0f;
    float m_aspect = 0.0f;
    float m_fov = kDefaultFieldOfView;
    float m_left = -0.43f, m_right = 0.43f, m_top = 0.32f, m_bottom = -0.32f;
    uint8_t m_explicit = 0;
    int32_t m_kind = kPerspective;
    Matrix4 m_view;
    Matrix4 m_projection;
    Matrix4 m_clipAdjust;
    Rotation3 m_rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    FrustumPlane m_planes[6];
    uint8_t m_planesDirty = 1, m_viewDirty = 1;
    mutable uint8_t m_positionDirty = 1, m_orientationDirty = 1;
    mutable Vector3 m_positionCache;
    mutable Quaternion m_orientationCache;
    ProjectionFunction m_projectionFunction;
    FrustumFunction m_frustumFunction;
    Zel::ReferenceCount* m_customObject = nullptr;
    RenderIface::CameraParameters m_customParameters;
};

} // namespace E2
