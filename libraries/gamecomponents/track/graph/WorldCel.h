#pragma once

#include "coordinates/SpatialCellIndex.h"
#include "graph/TrackTypes.h"
#include "graph/Trackpos.h"
#include "items/WorldList.h"
#include "text/CXString.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class SpatialManager;
class TrackGraphLine;
class W2WorldState;
class WorldCel;

// A world list of track items that knows the cell it belongs to, so that the
// items it makes on load find their cell.
class TrackList : public WorldList
{
public:
    TrackList(WorldCel* cel, W2WorldState* world, uint8_t listClass) : WorldList(world, 2, listClass), m_cel(cel) {}
    WorldCel* GetCel() const { return m_cel; }

private:
    WorldCel* m_cel;
};

// The track container of one world: the id tables of its stretches and
// vertices, a spatial index of the vertices (kept by the vertex list as
// vertices come, move and go), their persistence in the track files and the
// graph lines.
//
// Ids: route items even, session items odd. A stretch made on a layer of 64
// or more takes an odd id; vertices always take even ids.
//
// Track files are outside input. A load first checks the whole stream's
// structure (record sizes, ids, classes) and refuses a damaged one with a log
// line, leaving the cell as it was: never a half-loaded graph.
//
// Belongs to its world's thread; no lock.
class WorldCel
{
public:
    static constexpr uint32_t kClassId = 0x746B5743; // tkWC
    static constexpr uint32_t kFileVersion = 2;
    static constexpr uint32_t kMaskRoute = 8;
    static constexpr uint32_t kMaskSession = 16;
    static constexpr uint64_t kMaxFileBytes = 1ull << 30;

    explicit WorldCel(W2WorldState* world = nullptr);
    ~WorldCel();
    WorldCel(const WorldCel&) = delete;
    WorldCel& operator=(const WorldCel&) = delete;

    W2WorldState* GetWorld() const { return m_world; }
    TrackStretch* GetTrackStretch(uint32_t id) const;
    TrackVertex* GetTrackVertex(uint32_t id) const;
    uint32_t GetTrackVertexIdLimit() const { return m_vertices.GetIdBound(); }
    uint32_t GetTrackStretchIdLimit() const { return m_stretches.GetIdBound(); }
    uint32_t CountStretches() const { return m_stretches.CountItems(); }
    uint32_t CountVertices() const { return m_vertices.CountItems(); }

    // A new stretch on the layer; id -1 takes a new id of the layer's parity.
    // The stretch's id, or kWorldNoId when the id was taken or out of range.
    uint32_t NewTrackStretch(uint8_t layer, int32_t id = -1);
    // A new bridge stretch on the layer, ids as for a stretch.
    uint32_t NewTrackBridge(uint8_t layer, int32_t id = -1);
    // A new vertex at the coordinate; id -1 takes a new even id.
    uint32_t NewTrackVertex(const WorldCoordinate& position, int32_t id = -1);
    // Joins two vertices with a new stretch; kWorldNoId (nothing made) when
    // either vertex is missing or refuses the link.
    uint32_t Connect(uint32_t fromVertex, uint32_t toVertex, uint8_t layer = 0);
    void DeleteTrackStretch(uint32_t id);
    void DeleteTrackVertex(uint32_t id);
    void Clear();
    // Vertices with no links go.
    void DeleteOrphanVertices();
    // Follows a layer operation: the track of a deleted layer goes (with the
    // vertices it leaves without links), the rest moves to its layer's new id.
    void ApplyLayerChange(const struct LayerChange& change);

    // Proximity over the vertex index. Of the vertices in the box of half-size
    // radius around the point (heights too), the nearest within the radius by
    // horizontal distance, plus a tenth of the height difference when weighing
    // height; of two at equal distance the higher id; -1 when none.
    int32_t FindNearestVertex(const WorldCoordinate& point, float radius, bool weighHeight) const;
    // Each existing stretch linked at a vertex inside the box, appended in
    // vertex order (a stretch with both ends inside comes twice).
    void CollectStretchesAtVertices(const WorldBox& box, std::vector<TrackStretch*>& out) const;
    // Some stretch runs between the two vertices, either way.
    bool HasStretchBetween(uint32_t a, uint32_t b) const;
    SpatialCellIndex& GetVertexIndex() const { return m_vertexIndex; }

    // The object layers whose hidden layers keep their stretches out of the
    // spatial hierarchy: the one set here, else the world's (none: all shown).
    void SetLayerTable(const class LayerTable* layers) { m_layers = layers; }
    const class LayerTable* GetLayerTable() const;
    // After a layer was shown or hidden: its stretches join or leave the
    // spatial hierarchy.
    void OnLayerVisibilityChanged(uint8_t layer);
    // A layer's kind (1 route, 2 session) changed as a whole: the stretches
    // whose layer or second layer is of the kind forget their layer state,
    // worked out again on next use.
    void ResetLayerKindState(int kind);
    // Layer questions the editor asks before it deletes or reorders layers.
    // Some stretch lies on the layer.
    bool LayerHasTrack(uint8_t layer) const;
    // Some stretch on the layer carries an object whose layer is in
    // low..high (road cars on roads left out).
    bool LayerCarriesObjectsInRange(uint8_t layer, uint8_t low, uint8_t high) const;
    // LayerCarriesObjectsInRange(layer, layer, 255): deleting the layer would
    // take track that objects of it or of later layers stand on.
    bool LayerCarriesLaterObjects(uint8_t layer) const { return LayerCarriesObjectsInRange(layer, layer, 255); }
    // By a table of order per layer id (negative: not ordered), some stretch
    // on an ordered layer carries an object of a layer ordered before it;
    // the first such stretch's layer goes to stretchLayer when given.
    bool HasLayerOrderConflict(const std::array<int16_t, 256>& order, uint8_t* stretchLayer = nullptr) const;
    // What shapes the ground for the flatten tool (may be null: none).
    void SetGroundShaper(class TrackGroundShaper* shaper) { m_groundShaper = shaper; }
    class TrackGroundShaper* GetGroundShaper() const { return m_groundShaper; }
    // The ground the track follows (may be null: vertices keep their height).
    void SetGround(const class TrackGround* ground) { m_ground = ground; }
    const class TrackGround* GetGround() const { return m_ground; }
    // The world's list of owned cached splines (may be null: none swept).
    void SetSplineList(class CachedSplineList* list) { m_splineList = list; }
    class CachedSplineList* GetSplineList() const { return m_splineList; }
    // Where the track finds its assets' specs (may be null: nothing resolves).
    void SetTrackSpecLookup(const class TrackSpecLookup* lookup) { m_specs = lookup; }
    const class TrackSpecLookup* GetTrackSpecLookup() const { return m_specs; }
    // What builds the track's meshes (may be null: no stretch builds one);
    // it outlives the cell's stretches, whose meshes keep its makers and
    // ground, or is unset first. Only with services do the stretches' leaves
    // enter the spatial hierarchy: setting them registers the cell's
    // stretches, unsetting them takes the leaves out (and the meshes go).
    void SetMeshServices(class TrackMeshServices* services);
    class TrackMeshServices* GetMeshServices() const { return m_meshServices; }
    // The stretches waiting for their meshes to be built again, in order;
    // a stretch that goes leaves the set.
    void QueueForRebuild(TrackStretch* stretch) { m_rebuildWaiting.insert(stretch); }
    void ForgetRebuild(TrackStretch* stretch) { m_rebuildWaiting.erase(stretch); }
    bool IsWaitingForRebuild(const TrackStretch* stretch) const
    {
        return m_rebuildWaiting.count(const_cast<TrackStretch*>(stretch)) != 0;
    }
    // The spatial hierarchy the stretches' leaves go to: the one set here,
    // else the world's (none without a world). Set it before the mesh
    // services; it must outlive the cell's stretches or the services be
    // unset first.
    void SetSpatialManager(SpatialManager* spatial) { m_spatial = spatial; }
    SpatialManager* GetSpatialManager() const;
    // Whether the world's editor module is active (planner-only track is
    // built only then); a cell without a world answers what was set.
    bool IsEditorModuleActive() const;
    void SetEditorModuleActive(bool active) { m_editorActive = active; }
    // Every stretch refreshes a planner-only mesh (the editor came or went).
    void RefreshAllStretches();
    // A stretch was added off the world's thread and waits to be registered.
    void NoteUnregisteredStretch() { m_unregistered.store(true); }
    // On the world's thread: registers every stretch still outside the
    // hierarchy (after NoteUnregisteredStretch); the number registered.
    size_t RegisterWaitingStretches();
    // Once a frame (the cell's world update): rebuilds waiting stretches in
    // order while the mesh services say the stitched-mesh queue has room,
    // taking each out of the set; the number rebuilt (none without services).
    size_t RebuildWaitingStretches();
    // After the ground of the rectangle changed: the stretches over it drop
    // their geometry and its vertices take the terrain height again; the
    // world's spatial grid culls again at its next update (an empty
    // rectangle asks for that alone).
    void InvalidateGridRect(const struct GroundVertexRect& rect);
    // The editor clears the track of an area: every vertex in the rectangle
    // goes with its stretches (nothing for an empty rectangle).
    void DeleteTrackInGridRect(const struct GroundVertexRect& rect);

    Trackpos GetFallbackTrackpos() { return Trackpos(this, 2, 0.0f, 1); }

    // Builds (or rebuilds, reusing the line the chain had) the graph line of
    // the stretch: the chain through vertices of exactly two links, at most
    // 1024 stretches (a warning beyond).
    static constexpr int kMaxLineStretches = 1024;
    TrackGraphLine* NewTrackGraphLine(TrackStretch* start);
    // Counts the changes route searches must see: links and their sides at a
    // vertex, stretches and vertices coming and going, lines built or
    // emptied. What a line works out of its neighbours holds while it stands.
    uint64_t GetGraphGeneration() const { return m_graphGeneration; }
    void NoteGraphChange() { ++m_graphGeneration; }

    // The file form: u32 version 2, the stretch list, the vertex list (world
    // list streams of the items whose category holds every bit of mask | 1).
    // A route load (mask 8) first deletes the route's items; a session load
    // (mask 16) keeps what is there. False, with the cell unchanged, when the
    // stream is damaged or of another version.
    bool Load(CXStream& stream, uint32_t mask);
    void Save(CXStream& stream, uint32_t mask);
    // Whole files ("mapfile.trk", "profile.trk"). Saving writes a fresh file
    // beside the target ("<target>.part<pid>-<n>") and moves it over only when
    // every byte was written; loading and saving first remove such files of
    // processes that have ended (saves that were killed).
    bool LoadFile(const CXString& path, uint32_t mask);
    bool SaveFile(const CXString& path, uint32_t mask);
    // Takes a copy of the other cell's track through an in-memory stream;
    // ids are kept (the caller moves them clear first). False when nothing
    // could be copied.
    bool Merge(WorldCel& source);

    // Offers a layer operation to every vertex, then every stretch: each
    // renumbers itself, and one that cannot is deleted.
    void DeleteUnless(const struct LayerOperation& operation);

    // A route save re-numbers vertices whose id parity does not fit: one
    // that scenery objects of a layer use keeps an even id; otherwise a
    // vertex with a session stretch takes an odd id, any other an even one.
    // The stretches follow, and so do the map objects (SetObjectRemap).
    void NormaliseVertexIds();
    void SetObjectRemap(TrackObjectRemap* objects) { m_objectRemap = objects; }
    void RefreshVertices();

    // Where graph lines make their game mutexes (the world's mutex list, may
    // be null) and what their permits need; without a host lines key their
    // mutex but make none.
    void SetPermitServices(WorldList* mutexes, class GamePermitHost* host)
    {
        m_mutexList = mutexes;
        m_permitHost = host;
    }
    WorldList* GetGameMutexList() const { return m_mutexList; }
    class GamePermitHost* GetPermitHost() const { return m_permitHost; }

    // The train path set: while installed, GetNextLink follows it.
    void SetTrainPathSet(const std::set<uint32_t>* path) { m_trainPath = path; }
    const std::set<uint32_t>* GetTrainPathSet() const { return m_trainPath; }

    TrackList& Stretches() { return m_stretches; }
    TrackList& Vertices() { return m_vertices; }

    // The world cell items made on load go to (the cell whose Load is running on this thread).
    static WorldCel* LoadingCel();
    // Makes the cell the one that items made on this thread belong to, while it lives.
    class LoadingScope
    {
    public:
        explicit LoadingScope(WorldCel* cel);
        ~LoadingScope();
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;

    private:
        WorldCel* m_previous;
    };

private:
    friend class TrackItemServices;
    bool CheckStructure(const uint8_t* data, uint64_t size, uint32_t& version) const;
    void DropBrokenStretches();
    uint32_t AddStretch(TrackStretch* s, uint8_t layer, int32_t id);

    W2WorldState* m_world;
    // Before the lists: the items note their going while the cell ends.
    uint64_t m_graphGeneration = 1;
    // Before the lists, so that it outlives the vertices that leave it.
    mutable SpatialCellIndex m_vertexIndex;
    // Before the lists too: stretches leave it as they go.
    std::set<TrackStretch*> m_rebuildWaiting;
    TrackList m_stretches;
    TrackList m_vertices;
    const std::set<uint32_t>* m_trainPath = nullptr;
    WorldList* m_mutexList = nullptr;
    const class TrackGround* m_ground = nullptr;
    const class TrackSpecLookup* m_specs = nullptr;
    class TrackMeshServices* m_meshServices = nullptr;
    SpatialManager* m_spatial = nullptr;
    class TrackGroundShaper* m_groundShaper = nullptr;
    const class LayerTable* m_layers = nullptr;
    bool m_editorActive = false;
    std::atomic<bool> m_unregistered{false};
    class CachedSplineList* m_splineList = nullptr;
    TrackObjectRemap* m_objectRemap = nullptr;
    class GamePermitHost* m_permitHost = nullptr;
};
