#pragma once

#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "hash/GVector2Hash.h"
#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "memory/CXAutoReference.h"
#include "spatial/SpatialNode.h"
#include "state/W2WorldStateCull.h"

#include <atomic>
#include <vector>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>

class ClientMaterial;
class CXStream;
class Ground;
class GroundVertexAccessor;
class GroundUndoHistory;
struct GVERTEX;

using GroundVertexAccessorRef = std::shared_ptr<GroundVertexAccessor>;

// A section's extent on the world's 20 m grid, bounds inclusive.
struct GridRect
{
    bool empty = true;
    int32_t minX = 0;
    int32_t maxX = 0;
    int32_t minY = 0;
    int32_t maxY = 0;

    bool Contains(int32_t gx, int32_t gy) const { return !empty && minX <= gx && gx <= maxX && minY <= gy && gy <= maxY; }
};

// One 20 m water cell; a cell without water is absent to every query.
struct GWATER
{
    float height = 0.0f;
    uint8_t reserved = 0;
    bool hasWater = false;
};

struct TextureSlot
{
    float usage = 0.0f;
    KUID kuid;
};

// What FindGridVertex answers: the grid vertex at or below a position.
struct GroundGridVertex
{
    class GSECTION* section = nullptr;
    float distance = 0.0f;
    float spacing = 0.0f;
    bool edge = false;
};

// Orders positions by cell, then y, x and z (sets of vertex positions).
struct WorldCoordinateLess
{
    bool operator()(const WorldCoordinate& a, const WorldCoordinate& b) const;
};
using WorldCoordinateSet = std::set<WorldCoordinate, WorldCoordinateLess>;

// The 20 m grid index of a position: cell * 36 - trunc(offset * -0.05).
void GroundGridIndex(const WorldCoordinate& p, int32_t& gx, int32_t& gy);

class GSECTION;

// A section's leaf in the world's spatial hierarchy (visibility class 0, the
// ground's reach). Queued for showing, an unloaded section asks for its load
// in the background and answers "not ready" until it is loaded; hidden, its
// queued load is dropped.
class GroundSectionNode final : public SpatialNode
{
public:
    explicit GroundSectionNode(GSECTION& section) : m_section(section) { SetVisibilityClass(0); }
    void ComputeBounds(SpatialRect& rect) override;
    void OnShowQueued(int32_t delta) override;
    int32_t PrepareShow() override;
    void Show() override;
    void OnHide() override;
    float GetShowWeight() override { return 1.5f; }
    CXString GetSpatialName() override;

private:
    GSECTION& m_section;
};

// One 720 m square of terrain, the common part of both section kinds. Its
// bulky data (vertices, water, texture table) exists only while it is loaded.
//
// Lock order: the minimap lock, then the ground's file lock, then this
// section's lock, then the ground's section-list lock (shared) and hash
// mutex, then the ground's vertex-ring lock; the texture-table mutex is a
// leaf. The section lock is not re-entrant: the public operations take it,
// the *Locked helpers expect it held.
//
// While it is shown, queued for showing, loaded or holds a minimap material,
// the section is in its world's level-of-detail list: the world's cull pass
// lets its areas drop levels they no longer use and its idle minimap go.
class GSECTION : public GVector2HashElement, public W2WorldStateCull::LODUpdater
{
public:
    static constexpr uint32_t kAliveMarker = 0xF00DBEAFu;
    static constexpr uint32_t kDeadMarker = 0xDEADBEEFu;
    static constexpr uint32_t kTagClassic = 0x53656373u; // 'Secs'
    static constexpr uint32_t kTagQuad = 0x53656335u;    // 'Sec5'
    static constexpr int kSlotCount = 250;
    static constexpr int kWaterSide = 36;
    static constexpr int kWaterCells = kWaterSide * kWaterSide;
    static const KUID kDefaultTexture; // <kuid:-1:6270>

    GSECTION(Ground& ground, uint32_t cellWord);
    ~GSECTION() override;
    GSECTION(const GSECTION&) = delete;
    GSECTION& operator=(const GSECTION&) = delete;

    uint32_t GetHashKey() const override { return m_cell; }
    virtual uint32_t GetTypeTag() const = 0;
    virtual float GetVertexSpacing() const = 0;

    uint32_t Cell() const { return m_cell; }
    int16_t CellX() const { return int16_t(m_cell & 0xFFFF); }
    int16_t CellY() const { return int16_t(m_cell >> 16); }
    Ground& GetGround() const { return m_ground; }
    const GridRect& GetGridRect() const { return m_gridRect; }
    WorldCoordinate Centre() const { return WorldCoordinate(CellX(), CellY(), 360.0f, 360.0f, 0.0f, true); }
    uint32_t AliveMarker() const { return m_alive; }
    // From (cell; -2s, -2s, -3000) to (cell; 720 + 2s, 720 + 2s, 3000).
    WorldBox GetSectionBox() const;
    // From (cell; 0, 0, -3000) to (cell; 720, 720, 3000).
    WorldBox GetSectionWorldBox() const;
    // Offsets of p in this section's frame.
    float LocalX(const WorldCoordinate& p) const { return CellDifferenceMetres(p.cellX, CellX()) + p.x; }
    float LocalY(const WorldCoordinate& p) const { return CellDifferenceMetres(p.cellY, CellY()) + p.y; }

    // Texture table. Slot 255 finds the KUID or takes the first empty slot;
    // 0..249 are used as given; 250..254 and a full table give 255.
    uint8_t FindOrAddTextureSlot(const KUID& kuid, uint8_t slot);
    bool GetSlotKUID(uint8_t slot, KUID& kuid) const;
    bool HasTextureSlot(uint8_t slot) const;
    int CountTextureSlots() const;
    void FreeTextureSlots();
    // Vertex layers of old files name the ground's legacy table.
    uint8_t TranslateLegacySlot(uint8_t legacySlot);

    // Water (36 x 36 cells of 20 m), all under the section lock.
    GWATER* SetWaterHeight(int ix, int iy, float height);
    bool ClearWater(int ix, int iy);
    // The height of a cell that holds water; false otherwise.
    bool GetWaterHeight(int ix, int iy, float& height);
    bool GetWaterAt(const WorldCoordinate& p, float& height);
    int32_t WaterCount();

    bool IsLoaded() const { return m_loaded.load(std::memory_order_acquire); }
    bool IsModified() const { return m_modified.load(); }
    void MarkModified();
    bool IsMinimapDirty() const { return m_minimapDirty.load(); }
    float IdleTime() const { return m_idleTime.load(); }
    void SetIdleTime(float t) { m_idleTime.store(t); }
    bool IsUnloadPending() const { return m_unloadPending.load(); }
    // Shown: the world's spatial manager showed the section's node (or, in a
    // ground without a world, the owner said so with SetShown). Queued: the
    // node waits in the manager's show queue.
    bool IsShown() const { return m_shown.load(); }
    bool IsShownOrQueued() const { return m_shown.load() || m_queued.load() > 0; }
    void SetShown(bool shown) { m_shown.store(shown); }
    // The section's leaf; it joins the host's spatial manager, if any, on
    // the world thread after construction and leaves it when destroyed.
    GroundSectionNode& SpatialNodeOf() { return m_node; }

    // Section-table entry: record offset and minimap block offset.
    void ReadTableEntry(CXStream& stream);
    void WriteTableEntry(CXStream& stream) const;
    int64_t RecordOffset() const { return m_recordOffset.load(); }
    void SetRecordOffset(int64_t offset) { m_recordOffset.store(offset); }
    int32_t MinimapOffset() const { return m_minimapOffset; }
    void SetMinimapOffset(int32_t offset) { m_minimapOffset = offset; }
    // The section's 64 x 64 minimap, 4 bytes a pixel (blue, green, red, 255);
    // false when the section gives none.
    virtual bool RenderMinimapImage(std::vector<uint8_t>& pixels)
    {
        (void)pixels;
        return false;
    }
    // Writes the minimap block (4096 little-endian 5-6-5 words, row by row) at
    // the stream's position and records that position as the minimap offset;
    // with no image the offset is 0 and nothing is written. False when the
    // stream failed.
    bool WriteMinimapBlock(CXStream& stream);
    // Reads the minimap block of a file of the version at the stream's
    // position: 64 x 64 from 5-6-5 words from version 12, else 128 x 128 raw
    // pixels after an 18-byte image header. False on a short read.
    static bool ReadMinimapBlock(CXStream& stream, int version, std::vector<uint8_t>& pixels, int& size);

    // The minimap as a "TerrainStd" material with the image as "texMain":
    // read from the ground file while the section is unchanged since it was
    // saved, else drawn from the vertices. Build: false (no material) when
    // there is no image. Get: a dirty or missing minimap is built at most
    // once a frame per ground unless forced; otherwise the current one (or
    // null) is answered. Any thread.
    bool BuildMinimap();
    CXAutoReference<ClientMaterial> GetMinimapMaterial(bool force);
    void ReleaseMinimap();
    // Releases a minimap nobody else holds that went unused for 10 s; does
    // nothing while the minimap lock is busy.
    void ReleaseIdleMinimap();
    bool HasMinimapMaterial() const;
    static constexpr double kMinimapIdleSeconds = 10.0;

    // The world's level-of-detail pass (world thread): a loaded section
    // lets its areas go of the levels they no longer use; one out of view
    // lets its idle minimap go.
    void UpdateLOD() override;
    // Joins or leaves the world's level-of-detail list by the rule above
    // (world thread; nothing without a world).
    void UpdateLODRegistration();
    virtual void UpdateAreaLOD();

    // Per frame, world thread: a section out of view gathers idle time.
    virtual void Update(float dt);
    // Posts Unload to the world thread.
    void QueueUnload();

    virtual bool SaveSection(CXStream& stream) = 0;
    virtual void RequestLoad() = 0;
    virtual void LoadNow() = 0;
    virtual void Unload() = 0;
    // Local metres; loads the section when needed (0 when it cannot).
    virtual float GetHeightAt(float x, float y) = 0;
    // The same as if the holes of one owner were not there (null: every hole counts).
    virtual float GetHeightBeside(float x, float y, const void* holeOwner) = 0;
    virtual bool GetNormalAt(float x, float y, float normal[3]) = 0;
    virtual GroundVertexAccessorRef GetVertexAccessor(float x, float y) = 0;
    GroundVertexAccessorRef GetVertexAccessorAt(const WorldCoordinate& p);
    // The vertex exactly at a world position; the ground's ring lock is held.
    virtual GVERTEX* GetVertexAtLocked(const WorldCoordinate& p) = 0;
    virtual bool FindGridVertex(const WorldCoordinate& p, GroundGridVertex& out) = 0;
    virtual void CollectVertexCoordinates(const WorldBox& box, WorldCoordinateSet& set) = 0;
    // Replaces the data by a record of the given version; false on a refused record.
    virtual bool LoadSectionFromStream(CXStream& stream, int version) = 0;
    // The same for an undo's record: its vertices win over every ring they join.
    virtual bool RestoreFromStream(CXStream& stream, int version) = 0;
    virtual void ClearTextureLayersFrom(int layer) = 0;

    // Holes, found by (owner, kind): adding one the section holds moves it.
    // An area hole (kind 2) holds width x depth of ground at the position's z;
    // a portal hole (kinds 0 and 1) opens the ground where a tunnel leaves it.
    // Without loaded data only the hole's own fields are kept.
    virtual void AddAreaHole(const void* owner, const WorldCoordinate& position, int kind, int width, int depth,
                             bool force) = 0;
    virtual void AddPortalHole(const void* owner, const WorldCoordinate& position, const float direction[3], int kind,
                               float heightOffset, float slope) = 0;
    virtual void RemoveHole(const void* owner, int kind) = 0;

    // What is drawn of the section must follow a change (flags: 1 heights,
    // 2 normals, 4 textures or holes). Flag 1 marks the edge walls stale;
    // InvalidateAt (a vertex changed at p) releases them at once.
    virtual void InvalidateAreas(uint32_t flags) { (void)flags; }
    virtual void InvalidateAt(const WorldCoordinate& p, uint32_t flags) { (void)p, (void)flags; }
    // Walls along the borders whose neighbouring cell has no section to show
    // (world thread, with the section lock shared), and their release.
    virtual void RebuildEdgeWalls() {}
    // Before delete: ends every background task that reads the section
    // and waits for one that runs. The destructors come too late for that,
    // since a task may call the section's virtuals while they unwind it.
    virtual void StopBackgroundWork() {}
    virtual void DestroyEdgeWalls() {}

    // Ground textures of the layers. UsesTexture: a layer of a loaded vertex
    // names a slot whose texture has the KUID's user and content id (any version).
    virtual bool UsesTexture(const KUID& kuid) = 0;
    // Slots whose texture is not installed name the default texture instead.
    virtual void RefreshTextureSlots();
    // The textures of the slots (the section is loaded first); null and local (-2) ones are left out.
    void CollectTextureDependencies(KUIDSet& set);
    // Inside the box (the whole section without one) the layers naming old
    // take newSlot, each vertex recorded for undo first; with keepPlacement
    // they also take the rotation (turns) and scale index. Layers that then
    // name one slot with one placement are merged. A section loaded here and
    // left unchanged is unloaded again.
    virtual void ReplaceTexture(const KUID& old, uint8_t newSlot, const WorldBox* box, GroundUndoHistory* undo,
                                bool keepPlacement, float rotation, float scale) = 0;
    void FreeTextureSlot(uint8_t slot);

protected:
    // Reads the water block; recounts the cells that hold water.
    bool ReadWaterBlockLocked(CXStream& stream, int version);
    void WriteWaterBlockLocked(CXStream& stream);
    bool AllocateWaterLocked();
    void FreeWaterLocked();
    GWATER* WaterCellLocked(int ix, int iy);
    bool ReadTextureTableLocked(CXStream& stream);
    void WriteTextureTableLocked(CXStream& stream, const float* usage);
    void SetLoadedState(bool loaded);
    // Which slots name the KUID's user and content id.
    void SlotsNaming(const KUID& kuid, bool match[kSlotCount]) const;

    Ground& m_ground;
    const uint32_t m_cell;
    GridRect m_gridRect;
    mutable std::shared_mutex m_lock;

    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_modified{true};
    std::atomic<bool> m_minimapDirty{false};
    std::atomic<bool> m_waterMeshDirty{true};
    std::atomic<bool> m_unloadPending{false};
    std::atomic<bool> m_shown{false};
    std::atomic<int32_t> m_queued{0};
    std::atomic<float> m_idleTime{0.0f};
    std::atomic<int64_t> m_recordOffset{0};
    int32_t m_minimapOffset = 0;
    uint32_t m_alive = kAliveMarker;

    std::unique_ptr<GWATER[]> m_water;
    int32_t m_waterCount = 0;

private:
    friend class GroundSectionNode;
    // Asks the world thread for UpdateLODRegistration (minimap changes may
    // come from any thread).
    void PostLODRegistration();

    mutable std::mutex m_minimapLock;
    CXAutoReference<ClientMaterial> m_minimapMaterial;
    double m_minimapLastUse = 0.0;
    mutable std::mutex m_slotLock;
    std::unique_ptr<TextureSlot> m_slots[kSlotCount];
    // Last: it leaves the spatial tree before anything it reads goes.
    GroundSectionNode m_node{*this};
};
