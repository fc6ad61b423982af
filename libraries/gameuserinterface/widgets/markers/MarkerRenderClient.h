#pragma once

#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The render-client calls the editor's world markers (the compass, the
// spline-point markers) make, by handle (0: none): chunks with "NoVertex"
// vertex buffers whose geometry the server's materials make from vertex
// numbers, materials with textures, parameters, blend overrides and uniform
// blocks, one level of detail, one mesh and one geometry node, and the
// renderable that carries a node into the world. A handle is released once.
class MarkerRenderClient
{
public:
    using Handle = uint32_t;
    // Material parameter kinds.
    static constexpr int32_t kOneFloat = 0;
    static constexpr int32_t kTwoFloats = 2;
    static constexpr int32_t kFourFloats = 7;

    virtual ~MarkerRenderClient() = default;

    virtual Handle NewChunk() = 0;
    virtual Handle NewMaterial(const char* name, const char* variant) = 0;
    virtual Handle NewLOD(const char* name) = 0;
    virtual Handle NewMesh() = 0;
    virtual Handle NewGeometryNode() = 0;
    // Entry of the texture group of a built-in asset; 0 when either is missing.
    virtual Handle GetTextureGroupEntry(const KUID& group, int32_t entry) = 0;
    virtual void Release(Handle object) = 0;

    // A new vertex buffer of the declaration with that many vertices.
    virtual void SetVertexBuffer(Handle chunk, const char* declaration, uint32_t vertexCount) = 0;
    virtual void SetBlendOverride(Handle material, const int32_t fields[6]) = 0;
    virtual void SetTexture(Handle material, const char* name, Handle texture) = 0;
    virtual void SetParameter(Handle material, const char* name, int32_t kind, const float* values) = 0;
    // A new uniform buffer holding a copy of the bytes, bound under the name.
    virtual void SetUniformBlock(Handle material, const char* name, const void* bytes, size_t size) = 0;

    virtual void AddChunk(Handle lod, Handle chunk) = 0;
    virtual void AddMaterial(Handle lod, Handle material) = 0;
    virtual void RemoveEntry(Handle lod, int32_t index) = 0;
    virtual void SetLODCount(Handle mesh, int32_t count) = 0;
    virtual void SetLOD(Handle mesh, int32_t index, Handle lod, float switchDistance) = 0;
    // Bounds from the box.
    virtual void SetBounds(Handle mesh, const float minimum[3], const float maximum[3]) = 0;

    virtual void ShowMesh(Handle node, Handle mesh, uint32_t flags, const char* geometryName) = 0;
    virtual void SetEnabled(Handle node, bool enabled) = 0;
    virtual void SetNodePosition(Handle node, float x, float y, float z) = 0;
    virtual void SetNodeOrientation(Handle node, const float orientation[4]) = 0;
    virtual void AddToScene(Handle node) = 0;
    virtual void RemoveFromScene(Handle node) = 0;

    // A world renderable carrying the node.
    virtual Handle NewRenderable(Handle node) = 0;
    virtual void AddToWorld(Handle renderable) = 0;
    virtual void RemoveFromWorld(Handle renderable) = 0;
    virtual void SetRenderableVisible(Handle renderable, bool visible) = 0;
    virtual void SetRenderablePosition(Handle renderable, float x, float y, float z) = 0;
};

// One point of the track graph as the markers judge it.
struct MarkerTrackPoint
{
    WorldCoordinate position;
    bool hasTrackSpec = false;
    uint32_t flags = 0;       // bit 0 shown, bit 1 (2) a junction point
    int32_t splineClass = -1; // -1: cannot be resolved
    bool multiLinked = false;
    bool onlyPlainLinks = false;
    uint32_t stretchFlags = 0; // the flags of its linked stretches, or-ed
    bool marked = false;
};

// What the spline-point markers read of the world and the editor each frame.
class MarkerWorld
{
public:
    virtual ~MarkerWorld() = default;
    virtual WorldCoordinate GetFocus() = 0;
    // The points of the track-vertex index inside the box around the centre.
    virtual std::vector<MarkerTrackPoint> QueryPoints(const WorldCoordinate& centre, float halfSize) = 0;
    virtual float GetGroundHeight(const WorldCoordinate& at) = 0;
    // The editor's spline-point display switches (bit 0 track, bit 1 other
    // splines) and its marker angle in radians.
    virtual uint32_t GetDisplaySwitches() = 0;
    virtual float GetMarkerAngle() = 0;
    // The user setting "spline_point_rotation" of "interface" (default on).
    virtual bool RotateMarkers() = 0;
};
