#pragma once

#include "ground/GroundHost.h"
#include "sections/GSECTION.h"
#include "sections/GroundArea.h"
#include "sections/GroundAreaMesh.h"
#include "sections/GroundHole.h"
#include "vertices/GVERTEX.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// A section held as a square grid of side x side vertices at one spacing s,
// vertex (col, row) at ((col - 2) s, (row - 2) s): two columns and rows of
// margin below the cell and the rest above it overlap the neighbours. Both
// section kinds are such grids (classic: 76 at 10 m, quad: 148 at 5 m) and
// share their record layout. Loads run on the worker or on the asking
// thread, never two at once for one section (the load gate).
class GroundAreaDraw;
class GroundGridSection;

// A section's vertices. A freed block goes back to a small store of blocks
// kept for the next load of its size (a classic block is 277 KB, a quad one
// 1 MB): a fresh one is a new mapping of the allocator, faulted in page by
// page, which was a fifth of a whole load.
struct GroundVertexBlockRelease
{
    int count = 0;
    void operator()(GVERTEX* block) const;
};
using GroundVertexBlock = std::unique_ptr<GVERTEX[], GroundVertexBlockRelease>;

// An area's leaf in the world's spatial hierarchy (visibility class 0): the
// area draws while its node is shown and its section is; queued for
// showing, it answers ready once a level of it is drawn.
class GroundAreaNode final : public SpatialNode
{
public:
    GroundAreaNode() { SetVisibilityClass(0); }
    void Bind(GroundGridSection& section, int index)
    {
        m_section = &section;
        m_index = index;
    }
    void ComputeBounds(SpatialRect& rect) override;
    int32_t PrepareShow() override;
    void OnHide() override;
    float GetShowWeight() override { return 1.5f; }
    CXString GetSpatialName() override;

private:
    GroundGridSection* m_section = nullptr;
    int m_index = 0;
};

class GroundGridSection : public GSECTION
{
public:
    GroundGridSection(Ground& ground, uint32_t cellWord, int side, float spacing, const char* logName);
    ~GroundGridSection() override;

    float GetVertexSpacing() const override { return m_spacing; }
    int Side() const { return m_side; }
    int VertexCount() const { return m_count; }

    bool SaveSection(CXStream& stream) override;
    void RequestLoad() override;
    void LoadNow() override;
    void Unload() override;
    void StopBackgroundWork() override;
    float GetHeightAt(float x, float y) override { return GetHeightBeside(x, y, nullptr); }
    float GetHeightBeside(float x, float y, const void* holeOwner) override;
    bool GetNormalAt(float x, float y, float normal[3]) override;
    GroundVertexAccessorRef GetVertexAccessor(float x, float y) override;
    GVERTEX* GetVertexAtLocked(const WorldCoordinate& p) override;
    bool FindGridVertex(const WorldCoordinate& p, GroundGridVertex& out) override;
    void CollectVertexCoordinates(const WorldBox& box, WorldCoordinateSet& set) override;
    bool LoadSectionFromStream(CXStream& stream, int version) override;
    bool RestoreFromStream(CXStream& stream, int version) override;
    void ClearTextureLayersFrom(int layer) override;
    void AddAreaHole(const void* owner, const WorldCoordinate& position, int kind, int width, int depth,
                     bool force) override;
    void AddPortalHole(const void* owner, const WorldCoordinate& position, const float direction[3], int kind,
                       float heightOffset, float slope) override;
    void RemoveHole(const void* owner, int kind) override;
    size_t HoleCount();
    // A copy of the first hole of (owner, kind); false when there is none.
    bool GetHole(const void* owner, int kind, GroundHole& out);
    // What the holes do to the drawn ground, in vertex indices of the block:
    // the vertices whose square (towards +x, +y) is left out, the heights
    // portals hold vertices at (a later hole's over an earlier one's), and
    // the triangles that close the ground round diagonal portals. With an
    // area (0..8), the holes touching it, the triangles of those whose first
    // area it is; with -1, every hole once. Empty before the section loads.
    struct HoleCut
    {
        std::vector<int32_t> covered;
        std::vector<std::pair<int32_t, float>> heights;
        std::vector<std::array<int32_t, 3>> triangles;
        bool Empty() const { return covered.empty() && heights.empty() && triangles.empty(); }
    };
    HoleCut GetHoleCut(int area = -1);
    void Update(float dt) override;
    void UpdateAreaLOD() override;
    void InvalidateAreas(uint32_t flags) override;
    void InvalidateAt(const WorldCoordinate& p, uint32_t flags) override;
    void RebuildEdgeWalls() override;
    void DestroyEdgeWalls() override;
    // Border 0 west, 1 east, 2 south, 3 north: whether a wall stands there.
    bool HasEdgeWall(int border);
    uint32_t PendingAreaFlags() const { return m_pendingAreaFlags.load(); }
    // The nine 240 m areas (index j * 3 + i) and the level each wants now,
    // for the host's focus, the ground's scenery detail and the kernel clock.
    GroundArea& Area(int index) { return m_areas[index < 0 ? 0 : (index > 8 ? 8 : index)]; }
    int ChooseAreaLevel(int index, int shownLevel);
    // The drawn side of an area (classic sections, once shown; else null).
    GroundAreaDraw* AreaDraw(int index);
    // An area's leaf; the nine join the host's spatial manager on the world
    // thread once the section is loaded and leave it when it unloads.
    GroundAreaNode& AreaNode(int index) { return m_areaNodes[index < 0 ? 0 : (index > 8 ? 8 : index)]; }
    // Whether area `index` of a shown section draws: its node is shown, or
    // there is no spatial manager.
    bool IsAreaShown(int index);
    // Builds level `level` of area `index` with the ground's level table;
    // false when the section is not loaded, is not drawn this way, the table
    // has no such level, or a hole touches the area and the level is not 0.
    bool BuildAreaLevel(int index, int level, bool gridMode, const GroundAreaMeshBuilder::Transform* transforms,
                        GroundAreaMeshBuilder& builder);
    // The area's vertex normals from its heights (and one vertex around).
    void RefreshAreaNormals(int index);
    // True: do not switch an area to `level` in this command frame while so
    // many of the section's completions are outstanding.
    bool ThrottleAreaLevelChange(int level);
    std::shared_ptr<std::atomic<int>> CompletionCounter() { return m_completions; }
    // The section's 64 x 64 minimap: 4 bytes a pixel (blue, green, red, 255),
    // row 0 at y = 0, lit from the normals and coloured by the vertices'
    // textures, blued over water. An unloaded section queues its load and
    // gives none (false).
    bool RenderMinimapImage(std::vector<uint8_t>& pixels) override;
    // A new section of this kind at another (free) cell with this section's
    // heights, textures, normals and water; null when the cell holds a
    // section or the new one cannot be made (nothing is left behind).
    GSECTION* CopyToCell(uint32_t cell);

    // The grid position of a vertex index of the derived lists.
    WorldCoordinate VertexPosition(int32_t index) const;
    bool UsesTexture(const KUID& kuid) override;
    void RefreshTextureSlots() override;
    void ReplaceTexture(const KUID& old, uint8_t newSlot, const WorldBox* box, GroundUndoHistory* undo,
                        bool keepPlacement, float rotation, float scale) override;

    // A load is queued or running.
    bool IsLoadBusy();

protected:
    // Size limits of an area hole.
    virtual bool AreaHoleFits(int width, int depth) const = 0;
    // Whether the hole holds vertex (col, row) at its height.
    virtual bool HoleCovers(const GroundHole& hole, int col, int row) const = 0;
    // Fill the derived part from the loaded block (section lock exclusive).
    virtual void DeriveAreaHoleLocked(GroundHole& hole) = 0;
    // False when the portal does not fit this section's grid.
    virtual bool DerivePortalHoleLocked(GroundHole& hole) = 0;
    // A portal of the section is about to move.
    virtual void BeforePortalMoveLocked(GroundHole& hole) { (void)hole; }
    // Whether a border with this neighbour (null: none) needs a wall.
    virtual bool WallTowards(const GSECTION* neighbour) const = 0;
    // Fits the borders to coarser neighbours (Update, after heights changed).
    virtual void StitchNeighbours() {}
    GVERTEX& VertexLocked(int col, int row) { return m_block[size_t(row) * size_t(m_side) + size_t(col)]; }
    bool HasBlockLocked() const { return m_block != nullptr; }
    // Whether CopyToCell writes the new section's vertex (col, row), given
    // whether it already shares a ring; the target's ring lock is held.
    virtual bool CopiesVertex(GroundGridSection& target, int col, int row) = 0;
    static bool IsAloneIn(GroundGridSection& section, int col, int row)
    {
        return section.VertexLocked(col, row).IsAlone();
    }
    // Whether a corner in a neighbouring cell names no area.
    virtual bool AreasOfOwnCellOnly() const = 0;

    // The index of the vertex exactly at p, -1 when none (section lock held).
    int32_t IndexAtLocked(const WorldCoordinate& p);
    GVERTEX* VertexAtIndexLocked(int32_t index)
    {
        return index >= 0 && index < m_count && m_block ? &m_block[size_t(index)] : nullptr;
    }
    void FindHoleAreasLocked(GroundHole& hole);
    // GetHoleCut with the section lock held and the block loaded.
    void CollectHoleCutLocked(int area, HoleCut& out) const;
    // A vertex height as the section's height query sees it, the holes of
    // holeOwner left out (section lock held).
    float VertexHeightLocked(int col, int row, const void* holeOwner = nullptr) const;

private:
    struct LoadGate
    {
        std::mutex lock;
        std::condition_variable freed;
        bool busy = false;
        bool TryTake();
        void Take();
        void Give();
    };

    void DoLoadSection();
    // Reads a record into a fresh block; null when the record is refused.
    GroundVertexBlock ReadRecordLocked(CXStream& stream, int version);
    // A block of vertices in place (position, section, a ring of their own)
    // with the default texture's slot held; blank also gives each the default
    // data. Without blank the caller gives every vertex its data (the record
    // reader does, or refuses the block whole).
    GroundVertexBlock AllocateVertexBlock(bool blank = true);
    void ValidateVertices(GVERTEX* block);
    // Puts the block in place and links it with the loaded neighbours; the
    // section lock is held exclusively.
    enum class RingRule
    {
        RicherWins, // a load: the ring keeps whichever side carries more
        OwnUnlessDefault,
        OwnAlways, // an undo: the block's data replaces the ring's
    };
    void InstallBlockLocked(GroundVertexBlock block, bool preferOwn);
    void InstallBlockLocked(GroundVertexBlock block, RingRule rule);
    void LinkBlockLocked(GroundVertexBlock block, RingRule rule);
    bool ReplaceFromStream(CXStream& stream, int version, RingRule rule);
    void UnlinkAllRingLocked();
    GroundHole* FindHoleLocked(const void* owner, int kind);
    void AddPortalHoleLocked(const void* owner, const WorldCoordinate& position, const float direction[3], int kind,
                             float heightOffset, float slope);
    void AddAreaHoleLocked(const void* owner, const WorldCoordinate& position, int kind, int width, int depth,
                           bool force);
    void ReapplyHolesLocked();
    struct WallPair
    {
        bool present = false;
        bool stale = false;
        uint64_t edge = 0;
        uint64_t deep = 0;
    };
    // A border's walls made under the section lock and handed to the draw
    // after it is let go: the draw's stitched world takes its own lock, and
    // a frame reading it reads the sections' heights under that lock.
    struct WallWork
    {
        int border = 0;
        WallPair old;
        bool build = false;
        GroundWallMesh edge;
        GroundWallMesh deep;
    };
    void RebuildEdgeWallsLocked(std::vector<WallWork>& work);
    void BuildWallLocked(int border, GroundWallMesh& edge, GroundWallMesh& deep);
    void HandOverWalls(std::vector<WallWork>& work);
    void ReleaseWall(WallPair& pair);

    const int m_side;
    const int m_count;
    const float m_spacing;
    const char* const m_logName;
    // A record that could not be read is not read (nor warned of) again until
    // the section's record offset or the ground's file changes.
    std::atomic<int64_t> m_failedOffset{-1};
    std::atomic<uint64_t> m_failedGeneration{0};
    std::shared_ptr<LoadGate> m_gate = std::make_shared<LoadGate>();
    GroundVertexBlock m_block; // changed under the section lock and the ring lock
    std::vector<GroundHole> m_holes;    // under the section lock
    std::mutex m_wallLock;              // a leaf: the wall pairs
    WallPair m_walls[4];
    std::atomic<uint32_t> m_pendingAreaFlags{0};
    GroundArea m_areas[9];
    // Drawn areas, made and dropped on the world thread.
    std::unique_ptr<GroundAreaDraw> m_draw[9];
    std::shared_ptr<std::atomic<int>> m_completions = std::make_shared<std::atomic<int>>(0);
    std::mutex m_throttleLock; // a leaf
    bool m_throttleSeen = false;
    uint32_t m_throttleFrame = 0;
    friend class GroundAreaNode;
    void UpdateAreas();
    void HideAreas();
    // The area's drawn side, made on first use (world thread).
    GroundAreaDraw& EnsureAreaDraw(int index);
    // Posts the areas' registration (after a load) to the world thread.
    void PostAreaRegistration();
    void UnregisterAreas();
    // Last: the area nodes leave the spatial tree before what they read goes.
    GroundAreaNode m_areaNodes[9];
    void DropAreaDraws();
    void DirtyHoleAreas(const GroundHole& hole);
    struct SlotColours
    {
        bool resolved[kSlotCount] = {};
        float colour[kSlotCount][4] = {};
    };
    // A vertex's minimap colour: its layers' texture colours by weight, made
    // bluer where the section's water (null: none) stands above it.
    static void VertexColour(const GVERTEX& v, const SlotColours& slots, const GWATER* water, float out[4]);
};
