#pragma once

#include "coordinates/WorldCoordinate.h"

#include <cstdint>

// The small vector algebra of a world's view, in render space (x east, y
// north, z up, metres). A camera looks along the negative third axis of its
// orientation, its first axis to the right of the screen and its second up.
struct W2Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    W2Vec3 operator+(const W2Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    W2Vec3 operator-(const W2Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    W2Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    float Dot(const W2Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    W2Vec3 Cross(const W2Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float Length() const;
    // A zero vector stays zero.
    W2Vec3 Normalised() const;
};

// A unit rotation (x, y, z vector part, w scalar part).
struct W2Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    W2Vec3 Rotate(const W2Vec3& v) const;
    // The three axes of the rotation matrix (its columns).
    void Axes(W2Vec3& first, W2Vec3& second, W2Vec3& third) const;
    // The rotation whose matrix has these orthonormal columns.
    static W2Quaternion FromAxes(const W2Vec3& first, const W2Vec3& second, const W2Vec3& third);
    // Rotation by angle (radians) about a unit axis.
    static W2Quaternion AboutAxis(const W2Vec3& axis, float angle);
    bool operator==(const W2Quaternion&) const = default;
};

// The projection of the world's main camera.
struct W2ViewCamera
{
    float nearPlane = 1.0f;
    float farPlane = 2000.0f;
    float fieldOfView = 1.0471976f; // vertical, radians
    float aspect = 0.0f;            // 0: the screen's own
    bool exists = false;
};

// A water or reflection plane: the points p with normal . p = d.
struct W2Plane
{
    float nx = 0.0f;
    float ny = 0.0f;
    float nz = -1.0f;
    float d = 0.0f;
};

struct W2Ray
{
    W2Vec3 origin;
    W2Vec3 direction;
};

// A projected point: u to the right and v downwards in 0..1, depth in
// 0..1 from the near to the far plane (the full projection only).
struct W2ScreenPoint
{
    float u = 0.0f;
    float v = 0.0f;
    float depth = 0.0f;
};

// What the spatial grid is told of the viewer each frame.
struct W2SpatialViewer
{
    WorldCoordinate position;
    int32_t gridX = 0; // 20 m ground-grid cells: cell x 36 plus local / 20 m
    int32_t gridY = 0;
    W2Vec3 direction; // horizontal; zero when objects behind the camera count
    WorldCoordinate ahead; // 1000 m along the direction
    bool noDirection = false;
};

// The render client, ground, environment, actors, editor and spatial grid as
// the world's view reaches them. One host per world; the defaults answer
// "nothing there", so a world without a host still keeps its view fields.
class W2WorldViewHost
{
public:
    virtual ~W2WorldViewHost() = default;

    // The floating render origin's cell.
    virtual void GetRenderOriginCell(int16_t& cellX, int16_t& cellY)
    {
        cellX = 0;
        cellY = 0;
    }
    // The origin follows the focus (it normalises the focus when needed).
    virtual void FollowFocus(WorldCoordinate&) {}
    virtual void PlaceMainCamera(const W2Vec3& /*position*/, const W2Quaternion&) {}
    virtual void SetMainCameraProjection(float /*fieldOfView*/, float /*aspect*/) {}
    virtual void SetMainCameraPlanes(float /*nearPlane*/, float /*farPlane*/) {}
    virtual void ShowScene(bool) {}

    // The ground height at a coordinate, searching no lower than lowest;
    // false without a ground.
    virtual bool GroundHeightAt(const WorldCoordinate&, float /*lowest*/, float& /*height*/) { return false; }
    virtual bool HasGroundMaterial() { return false; }
    virtual void SetGroundMaterialParameter(const char* /*name*/, const float* /*values*/, int32_t /*count*/) {}
    virtual bool GetWaterPlane(W2Plane&) { return false; }

    // Reflection objects (camera, view and texture) exist.
    virtual bool HasReflection() { return false; }
    virtual void PlaceReflectionCamera(const W2Vec3& /*position*/, const W2Quaternion&, const W2Plane& /*clip*/) {}
    virtual void SetReflectionProjection(float /*fieldOfView*/, float /*aspect*/) {}
    virtual void SetReflectionClearColour(const float (&/*rgba*/)[4]) {}
    // The render control's size; false without one.
    virtual bool GetRenderControlSize(int32_t& /*width*/, int32_t& /*height*/) { return false; }

    virtual void GetEnvironmentColour(float (&rgba)[4])
    {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f;
    }
    // The editor module's own focus; false without an editor.
    virtual bool GetEditorFocus(WorldCoordinate&) { return false; }
    // Maps a coordinate through the transform of the object the current
    // camera follows; false when it follows none.
    virtual bool MapThroughFollowedObject(WorldCoordinate&) { return false; }
    // The actors' current camera is an interior camera.
    virtual bool IsInteriorCamera() { return false; }
    // The spatial grid takes the viewer and updates its show and hide lists.
    virtual bool HasSpatialGrid() { return false; }
    virtual void UpdateSpatialGrid(const W2SpatialViewer&, float /*step*/) {}
};
