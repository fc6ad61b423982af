#pragma once

#include "graph/TrackStretch.h"

#include <cstdint>
#include <memory>
#include <vector>

// A stretch whose track asset is a bridge: the bridge is an ordinary edge of
// the graph, and every track it carries is a plain stretch with vertices of
// its own, named by id in one entry per carried track. The carried track is
// saved with the rest of the track; the bridge keeps only the ids.
//
// With its spec (through the cell's spec lookup) a bridge gives the tracks it
// carries their assets, names itself their parent and marks their vertices
// raised (held at their height for tunnel-like and raised structures); its
// entries are neither made, placed nor split here.
//
// Belongs to the world thread of its cell; no lock.
class TrackBridge : public TrackStretch
{
public:
    static constexpr uint32_t kSaveVersion = 3;
    static constexpr size_t kMaxSavedEntries = 255;

    struct TrackEntry
    {
        int32_t startVertex = -1;
        int32_t endVertex = -1;
        int32_t stretch = -1;
        bool operator==(const TrackEntry&) const = default;
    };

    TrackBridge(WorldCel* cel, uint8_t layer);
    // A bridge in a cell takes its mesh (and a tunnel's holes) and the
    // stretches it carries with it; their vertices stay with the cell.
    ~TrackBridge() override;

    uint32_t GetClassId() const override;
    // Versions 1 to 3: the stretch's own record (from version 2), then the
    // entries (up to five in versions 1 and 2, any number in version 3).
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    // The stretch's checks, then the entries are attached again.
    void CheckReferences() override;
    // 2 when its spec does not resolve or is a tunnel-like or raised
    // structure, else 1.
    void UpdateBridgeMode() override;
    // Renumbered with the rest of the track, the entries name their carried
    // stretches and vertices by the new ids too.
    bool RemapIds(const struct LayerOperation& operation) override;
    // A bridge splits with the tracks it carries (TrackBridgeEdits::SplitAt):
    // two new bridges take its place and this one is deleted.
    uint32_t SplitAt(float fromStart, class UndoStateBuffer* step) override;
    // Told by an end vertex before it moves: a tunnel-like bridge snaps the
    // new position of that end (SnapBridgeEnd against its other end).
    void OnVertexMoving(WorldCoordinate& position, int32_t vertex) override;
    // TrackBridgeEdits::PlaceTrackEntries.
    void PlaceTrackEntries() override;

    KUID GetDefaultTrackKUID() const override { return KUID(); }
    bool IsDefaultTrack() const override;
    bool HasAttachedObjects() const override;
    bool HasVehicle(bool withNeighbours) const override;
    bool HasTrackObjectsInLayerRange(uint8_t low, uint8_t high) const override;
    bool IsCarriedByBridge(bool /*flag*/) const override { return true; }
    void CollectRelatedItems(int32_t flags, class UndoItemRefList& out) const override;
    void InvalidateGeometry() override;
    void SetFixedHeight(class UndoStateBuffer* step = nullptr) override;
    void ClearFixedHeight(class UndoStateBuffer* step = nullptr) override;

    // The mesh, built a few pieces a call (TrackBridgeMeshBuild): null while
    // pieces remain, or while the ground under the bridge (holes: the
    // world's ground, null in a world without) is not loaded; the finished
    // mesh once every piece is made, and at once on every later call. A
    // tunnel-like spec squares the bridge's ends first.
    // The finished mesh is placed for the render origin's cell.
    class TrackStretchMeshPart* BuildMesh(class TrackBridgeMeshMaker& maker, class TrackBridgeHoles* holes,
                                          WorldCoordinate::CellPair renderOrigin = {0, 0});
    // The mesh stands at its reference cell's corner, in metres from the
    // render origin's cell, at height 0; nothing without a mesh.
    void UpdateMeshPosition(WorldCoordinate::CellPair renderOrigin) override;
    // The holes of a bridge whose asset is no bridge spec but a spline
    // with a tunnel roof (roofHeight above 0), after its plain mesh is
    // built: at each end with no stretch beyond it, or one of another track
    // asset. They go with DestroyMesh as a bridge spec's do.
    void CutEndHoles(float roofHeight, class TrackBridgeHoles* holes);
    // The mesh, or the build in progress, goes; with a ground, so do the
    // bridge's two end holes (keys 0 and 1): a tunnel's holes exist exactly
    // while its mesh does.
    void DestroyMesh() override;
    // Through the cell's mesh services: a bridge spec builds as above; an
    // asset that is no bridge spec builds as plain track (a tunnel roof
    // then cuts the end holes); without a resolving spec, plain track held
    // at its height.
    class TrackStretchMeshPart* BuildMesh() override;
    void RebuildMesh() override;
    bool HasMeshMaker() const override;
    class TrackStretchMeshPart* GetMesh() const override;
    bool IsBuildingMesh() const override;

    const std::vector<TrackEntry>& GetTrackEntries() const { return m_entries; }
    // The saved form counts the entries in a byte: a bridge refuses an entry
    // beyond the 255th rather than lose it when it is saved.
    bool AddTrackEntry(const TrackEntry& entry)
    {
        if (m_entries.size() >= kMaxSavedEntries)
            return false;
        m_entries.push_back(entry);
        return true;
    }
    void ReplaceTrackEntries(std::vector<TrackEntry> entries)
    {
        if (entries.size() > kMaxSavedEntries)
            entries.resize(kMaxSavedEntries);
        m_entries = std::move(entries);
    }
    // Only with a resolving spec: a tunnel-like spec squares the ends (0x0008);
    // the bridge's own end vertices lose their raised mark; then, when there
    // are as many entries as the spec has tracks, each carried stretch takes
    // the bridge as its parent and its track's asset, and each entry vertex is
    // marked raised. False when nothing could be attached.
    bool AttachTrackEntries();
    // Each carried stretch goes, and each of its vertices left without links.
    void DeleteTrackEntries() override;

private:
    // The carried stretches that exist and name this bridge as their parent.
    std::vector<TrackStretch*> CarriedStretches() const;
    // Whether the entry's stretch is still the track this bridge carries: a
    // stretch deleted by another edit leaves its id to be taken again, and a
    // bridge must never delete what took it.
    bool IsOwnCarriedStretch(const TrackEntry& entry) const;

    std::vector<TrackEntry> m_entries;
    std::unique_ptr<class TrackBridgeMeshBuild> m_meshBuild;
    std::unique_ptr<class TrackStretchMeshPart> m_mesh;
    // The ground the mesh cut its holes in, kept for DestroyMesh.
    class TrackBridgeHoles* m_meshHoles = nullptr;
};
