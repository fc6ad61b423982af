#pragma once

#include "coordinates/WorldCoordinate.h"
#include "graph/Trackpos.h"
#include "kuid/KUID.h"
#include "math/ZelVector3.h"

#include <cstdint>
#include <memory>
#include <vector>

class TrackStretch;

// A built piece of a stretch's mesh, or the root that collects them: the
// track geometry's own placed object stands behind it.
class TrackStretchMeshPart
{
public:
    virtual ~TrackStretchMeshPart() = default;
    void AddChild(std::unique_ptr<TrackStretchMeshPart> child) { m_children.push_back(std::move(child)); }
    const std::vector<std::unique_ptr<TrackStretchMeshPart>>& GetChildren() const { return m_children; }
    // Where the part stands, in metres from the render origin's cell; its
    // children are laid out in its frame and stand where it does.
    void SetPosition(const WorldCoordinate::Vector& position)
    {
        m_position = position;
        OnPositionChanged();
        for (const std::unique_ptr<TrackStretchMeshPart>& child : m_children)
            child->SetPosition(position);
    }
    const WorldCoordinate::Vector& GetPosition() const { return m_position; }

protected:
    // A part that stands for placed geometry moves it here.
    virtual void OnPositionChanged() {}

private:
    std::vector<std::unique_ptr<TrackStretchMeshPart>> m_children;
    WorldCoordinate::Vector m_position{0.0f, 0.0f, 0.0f};
};

// What a stretch hands its track spec for one piece of its mesh.
struct TrackStretchPieceInput
{
    static constexpr uint32_t kEndAfterStart = 1; // the piece does not start the track
    static constexpr uint32_t kEndBeforeEnd = 2;  // the piece does not end the track
    static constexpr uint32_t kEndOnBridge = 4;
    static constexpr uint32_t kEndFixedHeight = 8; // tiling specs only

    // The group's start point and each of its segments' end points (at most
    // the first four segments), as offsets from the stretch's reference cell.
    std::vector<WorldCoordinate::Vector> points;
    int32_t segments = 0;
    uint32_t endFlags = 0;
    float ratio = 1.0f;
    // Ordinary specs: the tangents at the first and last points agree.
    bool straight = false;
    // Tiling specs: the unit tangent at every point, where the piece starts
    // along the stretch and how long it is.
    std::vector<Zel::Vector3> tangents;
    float runningDistance = 0.0f;
    float length = 0.0f;
};

// The track spec's side of building a stretch's mesh.
class TrackStretchMeshMaker
{
public:
    virtual ~TrackStretchMeshMaker() = default;
    virtual float GetSegmentLength() const = 0;
    virtual int32_t GetSegmentsPerPiece() const = 0;
    // Tiling specs lay their pieces by distance and take tangents.
    virtual bool TilesByDistance() const { return false; }
    virtual std::unique_ptr<TrackStretchMeshPart> MakePiece(const TrackStretchPieceInput& input) = 0;
    // A spec that builds a stretch's whole mesh itself is asked for it at
    // once instead of piece by piece; the mesh is placed from its position.
    virtual bool BuildsWholeMesh() const { return false; }
    virtual std::unique_ptr<TrackStretchMeshPart> MakeWholeMesh(TrackStretch& /*stretch*/) { return nullptr; }
};

class TrackBridgeHoles;
class TrackBridgeMeshMaker;

// What the world gives the track to build its meshes, by track asset: the
// spec's side of a stretch's or a bridge's mesh (kept alive while the
// world lasts), a spline's tunnel roof, the ground and the render origin.
class TrackMeshServices
{
public:
    virtual ~TrackMeshServices() = default;
    // Null while the asset's spec is not ready or builds no stretch mesh.
    virtual TrackStretchMeshMaker* StretchMaker(const KUID& track) = 0;
    // Null unless the asset is a bridge spec.
    virtual TrackBridgeMeshMaker* BridgeMaker(const KUID& track) = 0;
    // The spline spec's "tunnel-roof-height"; 0 for track and bridge specs.
    virtual float TunnelRoofHeight(const KUID& /*track*/) { return 0.0f; }
    // The world's ground; null in a world without one.
    virtual TrackBridgeHoles* Ground() = 0;
    virtual WorldCoordinate::CellPair RenderOrigin() const = 0;
    // Whether the stitched-mesh request queue has room for one more
    // rebuild this frame.
    virtual bool HasRequestRoom() { return true; }
    // A finished mesh enters the world's scene; it leaves it before it goes.
    virtual void AttachToScene(TrackStretch& /*stretch*/, TrackStretchMeshPart& /*mesh*/) {}
    virtual void DetachFromScene(TrackStretch& /*stretch*/, TrackStretchMeshPart& /*mesh*/) {}
    // The road traffic learns of a road ("isroad") stretch whose mesh is
    // built, and deletes the cars on it when the mesh goes.
    virtual void RoadStretchBuilt(TrackStretch& /*stretch*/) {}
    virtual void RoadStretchUnloaded(TrackStretch& /*stretch*/) {}
    // The world clock in seconds: a stretch asks the ground whether it is
    // loaded at most once a second of it.
    virtual double WorldTime() const { return 0.0; }
};

// The state of one stretch mesh being built: the stretch's length is cut
// into floor(length / the spec's segment length) segments (at least one) of
// equal length, walked from the start and gathered into pieces of the
// spec's segments per piece. Build may be called again after it stopped
// (the spatial hierarchy spreads builds over frames).
//
// World thread only.
class TrackStretchMeshBuild
{
public:
    static constexpr float kStraightDot = 0.97f;

    TrackStretchMeshBuild(TrackStretch& stretch, TrackStretchMeshMaker& maker);

    // Walks at most maxSegments more segments (0: all); true once every
    // segment is done and the mesh can be taken.
    bool Build(int32_t maxSegments = 0);
    bool IsDone() const { return m_done >= m_segmentCount; }
    // The root with its pieces; null before the build is done.
    std::unique_ptr<TrackStretchMeshPart> TakeMesh();

    int32_t GetSegmentCount() const { return m_segmentCount; }
    float GetRatio() const { return m_ratio; }
    float GetSegmentLength() const { return m_segmentLength; }
    int32_t GetSegmentsDone() const { return m_done; }

private:
    void EmitGroup(int32_t lastSegment);

    TrackStretch& m_stretch;
    TrackStretchMeshMaker& m_maker;
    std::unique_ptr<TrackStretchMeshPart> m_root;
    Trackpos m_walker;
    int32_t m_segmentCount = 1;
    float m_ratio = 1.0f;
    float m_segmentLength = 0.0f;
    int32_t m_done = 0;
    float m_running = 0.0f;
    // The open group.
    int32_t m_groupSegments = 0;
    std::vector<WorldCoordinate::Vector> m_points;
    std::vector<Zel::Vector3> m_tangents;
    Zel::Vector3 m_firstTangent;
    Zel::Vector3 m_lastTangent;
};
