#pragma once

#include "coordinates/WorldCoordinate.h"
#include "graph/TrackBridgeEdits.h"
#include "graph/TrackStretchMeshBuild.h"
#include "math/ZelVector3.h"

#include <cstdint>
#include <memory>

class TrackBridge;

// What a bridge hands its spec for one piece of its mesh: a start piece, a
// section or an end piece, from one point and direction to the next.
struct TrackBridgePieceInput
{
    static constexpr uint32_t kTrackBefore = 1; // clear only for an open start
    static constexpr uint32_t kTrackAfter = 2;  // clear only for an open end

    // Offsets from the bridge's reference cell, and unit directions.
    WorldCoordinate::Vector start;
    WorldCoordinate::Vector end;
    Zel::Vector3 startDirection;
    Zel::Vector3 endDirection;
    uint32_t neighbourFlags = kTrackBefore | kTrackAfter;
    // Along the bridge: what was built before the piece, and its own length.
    float distance = 0.0f;
    float length = 0.0f;
    float sectionScale = 1.0f;
    // The end pieces use the spec's "initiator" and "terminator" meshes.
    bool startPiece = false;
    bool endPiece = false;
    // The bridge the piece is of (its world, reference cell and curve).
    TrackBridge* bridge = nullptr;
};

// The bridge spec's side of building a bridge's mesh.
class TrackBridgeMeshMaker
{
public:
    virtual ~TrackBridgeMeshMaker() = default;
    virtual float GetSectionLength() const = 0; // "length"
    virtual float GetEndLength() const = 0;     // "endlength"
    // "height": positive for a tunnel, whose end pieces cut the terrain.
    virtual float GetHeight() const = 0;
    virtual std::unique_ptr<TrackStretchMeshPart> MakePiece(const TrackBridgePieceInput& input) = 0;
};

// The terrain holes at a tunnel's ends (the world's ground stands behind it).
class TrackBridgeHoles
{
public:
    virtual ~TrackBridgeHoles() = default;
    // key 0 the start, 1 the end; outward points out of the tunnel; slope is
    // the height the track loses per metre along the tunnel (start to end)
    // near that end.
    virtual void SetHole(TrackBridge& bridge, const WorldCoordinate& at, const Zel::Vector3& outward, int32_t key,
                         float height, float slope) = 0;
    // The bridge's hole of that key goes (nothing when it has none).
    virtual void RemoveHoles(TrackBridge& bridge, int32_t key) = 0;
    // Whether the ground under the rectangle is loaded: a bridge's mesh is
    // not begun before it is (the spatial hierarchy asks again later).
    virtual bool IsLoaded(const struct GroundVertexRect& rect) = 0;
};

// The state of one bridge mesh being built: the bridge is cut as
// BridgePiecePlan says (end pieces only at ends with no stretch beyond) and
// its pieces are made start to end, at most 17 a call so that a long bridge
// or tunnel does not stall a frame. Once every piece is made, a tunnel cuts
// a terrain hole at each end piece.
//
// World thread only.
class TrackBridgeMeshBuild
{
public:
    static constexpr int32_t kPiecesPerCall = 17;

    // holes: null in a world without ground.
    TrackBridgeMeshBuild(TrackBridge& bridge, TrackBridgeMeshMaker& maker, TrackBridgeHoles* holes);

    // Makes the next pieces; true once every piece is made (holes cut).
    bool Build();
    bool IsDone() const { return m_built >= PieceCount(); }
    int32_t PieceCount() const { return int32_t(m_plan.pieces.size()); }
    int32_t PiecesBuilt() const { return m_built; }
    const BridgePiecePlan& GetPlan() const { return m_plan; }
    // The root with its pieces; null before the build is done.
    std::unique_ptr<TrackStretchMeshPart> TakeMesh();
    // The root with the pieces made so far, done or not.
    std::unique_ptr<TrackStretchMeshPart> TakeRoot() { return std::move(m_root); }

    // The hole at one end (key 0 the start, 1 the end) of a stretch: at,
    // where the track meets that end, and onwards, the track's unit direction
    // there running start to end; the slope is measured 10 m into the stretch
    // (14 m on a diagonal).
    static void CutEndHole(TrackBridge& bridge, TrackBridgeHoles& holes, int32_t key, const WorldCoordinate& at,
                           const Zel::Vector3& onwards, float height);

private:
    void CutHole(int32_t key);

    TrackBridge& m_bridge;
    TrackBridgeMeshMaker& m_maker;
    TrackBridgeHoles* m_holes;
    BridgePiecePlan m_plan;
    std::unique_ptr<TrackStretchMeshPart> m_root;
    int32_t m_built = 0;
    float m_distance = 0.0f;
    // Where the end pieces meet the track, for the holes.
    WorldCoordinate m_endAt[2];
    Zel::Vector3 m_endDirection[2];
};
