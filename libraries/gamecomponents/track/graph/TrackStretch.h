#pragma once

#include "graph/TrackTypes.h"
#include "graph/Trackpos.h"
#include "items/WorldListItem.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "spline/CachedSpline.h"
#include "spline/CubicSegment.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TrackGraphLine;
class TrackLegPath;
class TrackStretchSpatialNode;
class TrackVertex;
struct SpatialRect;

// A cut a junction's own rails make across a rail of a stretch: the line
// through point along "along", the distances along the stretch it touches,
// and the rail's side (0 left, 1 right).
struct TrackCutRecord
{
    WorldCoordinate point;
    Zel::Vector3 across;
    Zel::Vector3 along;
    float first = 0.0f;
    float second = 0.0f;
    int32_t side = 0;
};

// One edge of the track graph: the track between two vertices, named by id,
// with its track asset, layer, name, condition and the objects standing on
// it. Geometry is made on demand: one Hermite cubic from the start vertex to
// the end vertex, leaving each along its end direction, with a cached spline
// for distance queries; all of it is kept until a vertex moves or relinks.
//
// Belongs to the world thread of its cell; no lock.
class TrackStretch : public WorldListItem, public CachedSplineOwner
{
public:
    // State flags (the saved word).
    static constexpr uint32_t kFlagMeshNotInScene = 0x0001; // built, but kept out of the world's scene
    static constexpr uint32_t kFlagSceneryTrack = 0x0004; // never kept over a load
    static constexpr uint32_t kFlagFixedHeight = 0x0010;
    static constexpr uint32_t kFlagNoGroundFollow = 0x0020;
    static constexpr uint32_t kFlagGroupTrack = 0x0040;
    static constexpr uint32_t kFlagGroupMember = 0x0080;
    static constexpr uint32_t kFlagRaised = 0x0100;
    // Cached answers of IsTunnel and IsRaisedStructure, valid with 0x1000.
    static constexpr uint32_t kFlagTunnel = 0x0400;
    static constexpr uint32_t kFlagRaisedStructure = 0x0800;
    static constexpr uint32_t kFlagStructureKnown = 0x1000;
    static constexpr uint32_t kFlagPlainEnds = 0x4000;
    static constexpr uint32_t kSaveVersion = 7;
    // Ends further apart than this give a curve of length 0.
    static constexpr double kMaxSpan = 15000.0;

    static constexpr KUID kNewTrackKUID{-1, 15, 127};
    static constexpr KUID kDefaultTrackKUID{523, 1124, 0};

    TrackStretch(WorldCel* cel, uint8_t layer);
    ~TrackStretch() override;

    uint32_t GetClassId() const override;
    uint32_t GetCategoryMask() const override;
    // The box through 17 samples of the curve; empty while an end vertex is missing.
    void GetBounds(WorldBox& box) const override;
    KUID GetAssetKUID() const override { return m_kuid; }
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    // Ends that name a missing vertex, or one that does not link this
    // stretch, become -1; the cell deletes stretches left without both ends.
    void CheckReferences() override;
    void OnAddToList() override;
    void OnRemoveFromList() override;

    WorldCel* GetWorldCel() const { return m_cel; }
    int32_t GetStartVertexId() const { return m_vertex[0]; }
    int32_t GetEndVertexId() const { return m_vertex[1]; }
    void SetEndVertexId(int end, int32_t id)
    {
        m_vertex[end & 1] = id;
        ResetGeometry();
    }
    TrackVertex* GetStartVertex() const;
    TrackVertex* GetEndVertex() const;
    // The end vertex other than the given one; null when the stretch does not end there.
    TrackVertex* GetOtherVertex(const TrackVertex* vertex) const;

    const KUID& GetTrackKUID() const { return m_kuid; }
    void SetTrackAsset(const KUID& kuid);
    uint32_t GetStateFlags() const { return m_flags; }
    // A change of the height flags (0x0010, 0x0100) refreshes the cached
    // structure answers.
    void SetStateFlags(uint32_t flags);
    uint8_t GetLayer() const { return m_layer; }
    uint8_t GetSecondLayer() const { return m_secondLayer; }
    // Sets the layer as it is (loads use it); the second layer follows when it
    // was the same.
    void SetLayer(uint8_t layer);
    // A layer operation's move: a stretch that changes between route and
    // session layers takes an id of the new kind, recorded in the shared
    // operation (applied later by the caller) or, without one, applied at
    // once to the cell. May delete the stretch when no id can be had.
    void MoveToLayer(uint8_t layer, struct LayerOperation* operation);
    // Renumbers its ends and itself; false (the caller deletes it) when it
    // cannot take its new id.
    virtual bool RemapIds(const struct LayerOperation& operation);
    void SetSecondLayer(uint8_t layer)
    {
        m_secondLayer = layer;
        ResetLayerState();
    }
    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    float GetTrackCondition() const { return m_condition; }
    void SetTrackCondition(float condition) { m_condition = condition; }

    // The marks of the track asset's spec; false when it does not resolve
    // (no spec lookup, or the asset is missing or not a spline).
    bool GetTrackSpecMarks(struct TrackSpecMarks& marks) const;
    // The track asset resolves and is neither tunnel-like nor a raised structure.
    bool SpecHasNoHeightMark() const;
    // A bridge deletes the tracks it carries here; nothing for a plain stretch.
    virtual void DeleteTrackEntries() {}
    // A structure: a bridge, tunnel-like or raised spec, or one that carries tracks.
    static bool IsStructureSpec(const struct TrackSpecMarks& marks);
    // Where the end of a bridge whose spec squares its ends may go: the moved
    // position on the 10 m grid in plan; one that would meet the other end is
    // pushed 30.9 m on from it (towards where it was asked to go) and snapped
    // down to the grid. The height is kept.
    static void SnapBridgeEnd(const WorldCoordinate& other, WorldCoordinate& moved);

    // Tunnel: the spec is tunnel-like or "istunnel", else the parent bridge
    // says so. Raised structure: the spec's raised mark, the parent bridge's
    // answer, or fixed height or a raised end on track that is no tunnel.
    // Both are cached in the state word (saved with it) and kept up to date
    // once known: a change of asset, height flags or parent bridge works them
    // out again at once.
    bool IsTunnel();
    bool IsRaisedStructure();
    // Works the cached answers out again when they were known (the parent
    // bridge's spec or entries changed).
    void RefreshStructureBits();

    // Bridge mode: -1 not yet known, 0 ordinary track, 1 a bridge end that
    // still follows the ground, 2 raised (keeps the curve's own height).
    static constexpr int32_t kBridgeModeUnknown = -1;
    int32_t GetBridgeMode() const { return m_bridgeMode; }
    void ResetBridgeMode() { m_bridgeMode = kBridgeModeUnknown; }
    void SetBridgeMode(int32_t mode) { m_bridgeMode = mode; }
    // Computes it when unknown; the mode.
    int32_t EnsureBridgeMode()
    {
        if (m_bridgeMode == kBridgeModeUnknown)
            UpdateBridgeMode();
        return m_bridgeMode;
    }
    virtual void UpdateBridgeMode();
    // The raised flag (0x0100) follows the raised marks of the end vertices.
    void RefreshRaisedFlag();
    // The bridge carrying this stretch as one of its tracks; null when none
    // (or when that bridge is gone).
    class TrackBridge* GetParentBridge() const;
    void SetParentBridge(int32_t bridgeId);

    // The built-in default track; a bridge has no default asset (null KUID).
    virtual KUID GetDefaultTrackKUID() const { return kDefaultTrackKUID; }
    // The track asset resolves to nothing or is the built-in default track;
    // a bridge also when a track it carries is.
    virtual bool IsDefaultTrack() const;
    // Objects on the stretch (a bridge: also on the tracks it carries).
    virtual bool HasAttachedObjects() const { return !m_attached.empty(); }
    // An object on the stretch stands in a layer low..high; unless cars are
    // included, the cars on a road ("isroad") are left out.
    bool HasObjectsInLayerRange(uint8_t low, uint8_t high, bool includeCars) const;
    // An object on the stretch stands in a layer after the stretch's own.
    bool HasObjectsAboveLayer() const { return m_layer < 255 && HasObjectsInLayerRange(m_layer + 1, 255, false); }
    // Some object on the stretch has a layer ordered (order >= 0) before the
    // stretch's own, by a table of order per layer id; road cars on a road
    // are left out. An unordered stretch layer never conflicts.
    bool HasObjectOrderedBefore(const std::array<int16_t, 256>& order) const;
    // HasObjectsInLayerRange without cars; a bridge also asks its carried tracks.
    virtual bool HasTrackObjectsInLayerRange(uint8_t low, uint8_t high) const
    {
        return HasObjectsInLayerRange(low, high, false);
    }
    // Without neighbours: a vehicle is on the stretch (a bridge: or on a
    // track it carries). With: a vehicle is on any stretch linked at either
    // end vertex, this one included.
    virtual bool HasVehicle(bool withNeighbours) const;
    // Asked with true: whether a bridge carries the stretch. A bridge always
    // answers true, so edits that skip carried track skip bridges too.
    virtual bool IsCarriedByBridge(bool flag) const { return flag && GetParentBridge() != nullptr; }
    // What an edit of the stretch must record for undo: its end vertices
    // (flags bit 4), itself (bit 2, as context when flags is negative) and
    // the objects on it (bit 1); a bridge's carried tracks first, as context.
    virtual void CollectRelatedItems(int32_t flags, class UndoItemRefList& out) const;
    // The geometry goes and is made again on the next query; a bridge then
    // moves the vertices of the tracks it carries beside its ends.
    virtual void InvalidateGeometry() { ResetGeometry(); }
    // Told by an end vertex before it moves; a tunnel-like bridge snaps the
    // new position of its end here. Nothing for a plain stretch.
    virtual void OnVertexMoving(WorldCoordinate& /*position*/, int32_t /*vertex*/) {}
    // After an end vertex moved: a bridge puts the vertices of the tracks it
    // carries back beside its ends. Nothing for a plain stretch.
    virtual void PlaceTrackEntries() {}

    // The mesh, built through the cell's mesh services (TrackStretchMeshBuild)
    // once the ground under the stretch is loaded: null while it cannot be
    // made yet, or while a build is under way; the finished mesh, placed for
    // the render origin, at once on every later call.
    virtual class TrackStretchMeshPart* BuildMesh();
    // The mesh, or the build under way, goes.
    virtual void DestroyMesh();
    // With a resolving spec: DestroyMesh, then BuildMesh until it finishes or
    // has nothing left to build. A bridge then queues its carried tracks.
    virtual void RebuildMesh();
    virtual class TrackStretchMeshPart* GetMesh() const;
    virtual bool IsBuildingMesh() const { return m_meshBuild != nullptr; }
    // Places the mesh at its reference cell's corner from the render origin
    // (in metres), at height 0; nothing without a mesh.
    virtual void UpdateMeshPosition(WorldCoordinate::CellPair renderOrigin);
    // After a mesh is complete: a road's mesh is told to the road traffic,
    // the mesh is placed for the render origin and, unless the stretch has
    // kFlagMeshNotInScene, attached to the world's scene (all through the
    // cell's mesh services; none of it without a mesh). Then OnLengthChanged.
    void FinishMesh();
    bool IsMeshInScene() const { return m_meshInScene; }
    // A stretch of a planner-only spec has a mesh only while the world's
    // editor module is active: its leaf is hidden (the mesh goes) and asked
    // to show again, so the build step decides anew. Nothing for others.
    void RefreshEditorOnlyMesh();
    // The editor's flatten tool: from the start, one sample a metre
    // (floor(length) + 1 of them) shapes the ground through the cell's ground
    // shaper to the curve's height there less 0.2 m (exactly the curve's
    // height for fixed or raised track), across the track's direction, 1 m
    // along it, within 21 m. The changed area is then marked for rebuild in
    // the cell (its stretches drop their geometry, its vertices follow the
    // ground again, both ends of this stretch too) and its map objects told.
    // The number of samples that changed the ground; nothing without a shaper.
    static constexpr float kFlattenDepth = 0.2f;
    static constexpr float kFlattenRadius = 21.0f;
    int32_t FlattenGround(class GroundUndoHistory* undo);
    // The spatial hierarchy's build step: 2 done (no resolving asset, a
    // mesh already, an end missing, too short, or the mesh just finished);
    // a stretch whose asset is null or does not resolve takes its default
    // track (GetDefaultTrackKUID) as its asset when that resolves, and
    // builds and saves with it from then on;
    // 1 the spec's side is not ready yet; 0 a build is under way; 3 nothing
    // could be begun (the ground under it is not loaded). Ask again on 0, 1, 3.
    static constexpr int32_t kBuildUnderWay = 0;
    static constexpr int32_t kBuildSpecNotReady = 1;
    static constexpr int32_t kBuildDone = 2;
    static constexpr int32_t kBuildNotBegun = 3;
    int32_t BuildStep();
    // Whether the cell's mesh services have the spec's side for its asset.
    virtual bool HasMeshMaker() const;

    // The stretch's leaf in its cell's spatial hierarchy (TrackStretchSpatialNode).
    // It is registered, unless its layer is hidden, when the stretch enters the cell's list on the
    // world's thread (elsewhere the cell's next world update registers it)
    // and leaves the hierarchy, unloading the mesh, when the stretch leaves
    // the list. A new curve re-sorts it.
    TrackStretchSpatialNode& GetSpatialNode() const { return *m_node; }
    void RegisterSpatialNode();
    void UnregisterSpatialNode();
    // The stretch's layer is hidden in the cell's layer table (a layer the
    // table does not hold counts as shown).
    bool IsHiddenByLayer() const;
    // A hidden stretch leaves the hierarchy (its mesh goes), a shown one joins it.
    void UpdateVisibility();
    // The layer state, worked out of the cell's layer table on first use and
    // kept until reset: kLayerStateComputed, with kLayerStateLocked and
    // kLayerStateHidden when the stretch's layer is locked or hidden.
    static constexpr uint8_t kLayerStateComputed = 0x01;
    static constexpr uint8_t kLayerStateLocked = 0x02;
    static constexpr uint8_t kLayerStateHidden = 0x04;
    uint8_t GetLayerState() const;
    // Forgets the layer state; the next GetLayerState works it out again.
    void ResetLayerState() { m_layerState = 0; }
    bool HasLayerState() const { return m_layerState != 0; }
    // The leaf's rectangle: the curve's box grown by 50 m, in 20 m grid
    // units; empty while an end vertex is missing.
    SpatialRect GetSpatialRect() const;
    // The leaf was hidden: the stretch waits for no rebuild, its mesh goes
    // and the objects on it reset their own leaves.
    void OnSpatialUnload();
    // A stretch whose leaf is shown, or that has a mesh (or one under way),
    // waits in its cell's set to be built again (RebuildWaitingStretches);
    // any other waits for nothing.
    void QueueForRebuild();

    // Length of the curve in metres (0 while an end vertex is missing).
    float GetLength();
    // The point at a distance from the start vertex, clamped into the curve.
    WorldCoordinate PointAtDistanceFromStart(float fromStart);
    // Drops the curve, end directions, spline and cut records; the next
    // query builds them again.
    void ResetGeometry();
    // Ends, directions, curve and length brought up to date.
    void EnsureGeometry();
    bool IsGeometryBuilt() const { return (m_geometry & kGeometryBuilt) != 0; }
    // The curve, relative to the reference cell (the start vertex's cell).
    const CubicSegment& GetCurve()
    {
        EnsureGeometry();
        return m_curve;
    }
    WorldCoordinate::CellPair GetReferenceCell()
    {
        EnsureGeometry();
        return {m_referenceCell[0], m_referenceCell[1]};
    }
    // Unit direction at the end (0 start, 1 end), pointing into the stretch.
    Zel::Vector3 GetEndDirection(int end)
    {
        EnsureGeometry();
        return m_direction[end & 1];
    }
    // The spline of the curve, made on first use (owned by the stretch).
    CXAutoReference<CachedSpline> GetCachedSpline();
    void OnCachedSplineDiscarded(CachedSpline* spline) override;
    // Ranks two stretches for smoothing their shared end directions: 3 when
    // equal or other is null, 1 when other ranks higher, 2 when this ranks
    // higher, 0 when both are special scenery track of different owners.
    int CompareOwnership(const TrackStretch* other) const;
    // Fixed track of a scenery object does not bank at its vertices.
    bool ExcludesSuperelevation() const { return (m_flags & kFlagSceneryTrack) != 0; }

    // Junction cut records (the junction geometry appends them; they go
    // with the geometry). Collect appends, up to room, those of the side
    // whose first or second distance lies in start .. start + length, and
    // answers whether any were found.
    void AddCutRecord(const TrackCutRecord& record) { m_cuts.push_back(record); }
    bool HasCutRecords() const { return !m_cuts.empty(); }
    bool CollectCutRecords(int32_t side, float start, float length, std::vector<TrackCutRecord>& out,
                           size_t room) const;
    void ClearCutRecords() { m_cuts.clear(); }

    // Whether the curve does not begin at the vertex (0.01 m on any axis):
    // a path entering by it runs the stretch backwards.
    bool IsReversedFrom(const TrackVertex* vertex);
    // The junction leg path that entered the stretch by each end (0 start,
    // 1 end) and the stretch's segment index on it; null and -1 when none.
    // The path that enters last is the one kept; a path detaches itself.
    void AttachLegPath(const TrackVertex* entered, TrackLegPath* path, int32_t index);
    void DetachLegPath(const TrackLegPath* path);
    TrackLegPath* GetLegPath(int end) const { return m_legPath[end & 1]; }
    int32_t GetLegPathIndex(int end) const { return m_legIndex[end & 1]; }
    // Held at the height of its vertices rather than following the ground;
    // with a step, the stretch is recorded as modified first. A bridge sets
    // the tracks it carries before itself and clears itself before them.
    virtual void SetFixedHeight(class UndoStateBuffer* step = nullptr);
    virtual void ClearFixedHeight(class UndoStateBuffer* step = nullptr);
    // The ground-vertex rectangle the stretch lies over (its ends' box
    // inflated by 50 m); empty while an end vertex is missing.
    struct GroundVertexRect GetGridRect() const;
    // Splits the stretch at a place on it into this stretch (start to the new
    // vertex) and a new one (new vertex to the old end) on the same layer and
    // asset, sharing out the objects; with a step, the edit is recorded. The
    // new vertex's id, or kWorldNoId when the track asset does not resolve.
    virtual uint32_t SplitAt(float fromStart, class UndoStateBuffer* step);
    // The opposite of a split: the vertex at one end of this stretch goes and
    // this stretch runs on over the one stretch beyond it, which goes too;
    // the objects of both keep their place along the track. Refused (false,
    // nothing changed) unless the vertex joins just these two stretches, no
    // scenery object uses it, both are plain track of the same asset and
    // layers (no bridge, no carried or scenery track) and their far ends are
    // two vertices not joined already. With a step, the edit is recorded.
    bool JoinAt(uint32_t vertex, class UndoStateBuffer* step);

    // The stretch that the vertex ahead joins to this one as the junctions
    // are set, both ways: null at a track end or at a junction set against it.
    TrackStretch* GetNextJoinedStretch();     // through the end vertex
    TrackStretch* GetPreviousJoinedStretch(); // through the start vertex
    // Through the vertex ahead, as its setting leads (one way only).
    TrackStretch* GetNextStretch();
    TrackStretch* GetPreviousStretch();
    // Through the end (start) vertex, preferring the stretch of the line.
    TrackStretch* GetNextStretchInLine(const TrackGraphLine* line);
    TrackStretch* GetPreviousStretchInLine(const TrackGraphLine* line);
    // True when the two meet end to start or start to end (they keep their
    // orientation across the shared vertex); false head to head or tail to tail.
    bool SharedVertexOrientation(const TrackStretch* next) const;

    // Objects on the stretch, ordered by distance from the start. Whether an
    // object is marked is read once, when it is attached: its line counts the
    // marked objects of its stretches, so a line with none is passed at once.
    struct Attached
    {
        TrackObject* object;
        float fromStart;
        uint8_t forward;
        bool marked;
    };
    void Attach(TrackObject* object, float fromStart, uint8_t forward);
    void Detach(TrackObject* object);
    // What an attached object keeps beside its pointer to the stretch: it
    // expires when the stretch leaves its list (which lets go of its objects
    // without a word to them) or goes, so the object never reaches a
    // stretch that no longer holds it.
    std::weak_ptr<const void> GetAttachmentMark() const { return m_attachmentMark; }
    // The length changed (a mesh was finished, or went): every object's own
    // hook runs first; then, when the length differs from the one at the
    // last mesh build, that one is updated and, when the old one was above
    // 1 mm, each object moves to its distance from the start times new / old
    // (nothing for a ratio of 1 or not above 0). The graph line's length
    // takes the difference from what it counted for the stretch.
    void OnLengthChanged();
    // The length at the last mesh build (or split); negative before the first.
    float GetMeshBuildLength() const { return m_meshBuildLength; }
    void SetMeshBuildLength(float length) { m_meshBuildLength = length; }
    const std::vector<Attached>& GetAttached() const { return m_attached; }
    // False when a marked object faces against the direction (1: start to end).
    bool AllMarkedObjectsFace(uint8_t direction) const;
    uint32_t CountMarkedObjects() const;

    // The names of the track circuit blocks with a range on the stretch.
    void SetCircuitBlock(const std::string& name, bool member)
    {
        if (member)
            m_circuitBlocks.insert(name);
        else
            m_circuitBlocks.erase(name);
    }
    const std::set<std::string>& GetCircuitBlocks() const { return m_circuitBlocks; }

    // The graph line holding this stretch, null when none; EnsureGraphLine
    // has the cell build it first.
    TrackGraphLine* GetGraphLine() const { return m_line; }
    TrackGraphLine* GetPreviousGraphLine() const { return m_previousLine; }
    TrackGraphLine* EnsureGraphLine();
    // Whether the stretch runs from its line's start vertex towards its end vertex.
    bool RunsWithLine() const { return m_runsWithLine; }
    // A permit on the mutex of the stretch's line (built first) for a
    // requester entering from the vertex: shared by the way it runs through
    // the line (0x80000001 with the line, 0x80000002 against it), the line
    // alone (0) from a vertex that is neither end. Null without a mutex.
    class GamePermit* CreatePermit(int32_t fromVertex, uint32_t requesterNode);
    // Empties the stretch's line (the line is rebuilt when next asked for).
    void ClearGraphLine();

protected:
    // A mesh goes: a road's cars on it go, it leaves the scene (when in it)
    // and is deleted.
    void ReleaseMesh(std::unique_ptr<class TrackStretchMeshPart>& mesh);

private:
    // The default track as the stretch's asset when it resolves (marks
    // filled); false, the asset unchanged, when it does not.
    bool TakeDefaultTrack(TrackSpecMarks& marks);

    friend class TrackGraphLine;
    void UpdateEndVertices();
    void ComputeEndDirections();
    void SquareEnds();
    void BuildSpline();
    void DropSpline();
    TrackStretch* JoinedThrough(int end, bool bothWays);
    // The cached structure bits, worked out first when unknown; depth bounds
    // a chain (or loop) of parent bridges.
    uint32_t StructureBits(int depth);

    WorldCel* m_cel;
    std::unique_ptr<TrackStretchSpatialNode> m_node;
    std::unique_ptr<class TrackStretchMeshBuild> m_meshBuild;
    std::unique_ptr<class TrackStretchMeshPart> m_mesh;
    bool m_meshInScene = false;
    // The last ground-loaded answer and when (world clock) it was asked.
    double m_groundCheckTime = -1.0e30;
    bool m_groundLoaded = false;
    int32_t m_vertex[2] = {-1, -1};
    KUID m_kuid = kNewTrackKUID;
    uint8_t m_layer;
    uint8_t m_secondLayer;
    mutable uint8_t m_layerState = 0;
    std::string m_name;
    float m_condition = -1.0f;
    uint32_t m_flags = kFlagPlainEnds;
    float m_length = -1.0f;
    float m_meshBuildLength = -1.0f;
    // The length its graph line counted for it.
    float m_lineCounted = 0.0f;
    static constexpr uint8_t kGeometryBuilt = 0x04;
    static constexpr uint8_t kGeometryEndsCurrent = 0x08;
    static constexpr uint8_t kGeometryComputingEnds = 0x10;
    uint8_t m_geometry = 0;
    int16_t m_referenceCell[2] = {0, 0};
    Zel::Vector3 m_direction[2];
    CubicSegment m_curve;
    CXAutoReference<CachedSpline> m_spline;
    std::vector<TrackCutRecord> m_cuts;
    TrackLegPath* m_legPath[2] = {nullptr, nullptr};
    int32_t m_legIndex[2] = {-1, -1};
    std::vector<Attached> m_attached;
    // Renewed each time the stretch lets go of its objects.
    std::shared_ptr<const void> m_attachmentMark = std::make_shared<int>(0);
    std::set<std::string> m_circuitBlocks;
    TrackGraphLine* m_line = nullptr;
    TrackGraphLine* m_previousLine = nullptr;
    bool m_runsWithLine = true;
    int32_t m_bridgeMode = kBridgeModeUnknown;
    // By id: the carried track never holds a pointer to a bridge that may go.
    int32_t m_parentBridge = -1;
    // Set while RemapIds moves the stretch: leaving the old id unlinks nothing.
    bool m_changingId = false;
};
