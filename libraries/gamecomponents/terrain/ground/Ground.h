#pragma once

#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "ground/CollisionVolumeTerrain.h"
#include "ground/GroundEditing.h"
#include "ground/GroundBookmarks.h"
#include "ground/GroundHost.h"
#include "hash/GVector2Hash.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "sections/GSECTION.h"
#include "text/CXString.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

class CXStream;
class GroundRenderClassic;
class HolvarAssetAccessor;

// What reading a ground file came to. Anything but Loaded leaves the ground
// refusing to save until it is cleared or read again, so a half-read ground
// never replaces the file it came from.
enum class GroundLoadStatus
{
    Loaded,
    NotOpened,
    Unsupported,    // version byte outside 1..14
    SectionRefused, // two entries for one cell, or a kind not built
    Damaged,        // a count or offset that the file cannot hold
    OutOfDate,      // versions 1 to 5: one empty section instead
    TooManyTextures,
};

// A caller's cache of the last section found. It names the ground's
// generation, so a hint kept across DeleteSection, EnsureSectionType, Clear
// or a load is ignored instead of followed to a freed section.
struct GroundSectionHint
{
    GSECTION* section = nullptr;
    uint32_t cell = 0;
    uint64_t generation = 0;
};

// The terrain of one world: square sections of 720 m, one per cell, whose
// data is loaded lazily from the kept-open ground file and unloaded when
// idle. Queries run on any thread and never fail: a missing or unloadable
// section answers a default and sets the incomplete-data flag.
//
// Lock order: file lock, then a section's lock, then the section-list lock,
// then the hash mutex, then the vertex-ring lock. The loaded-section mutex and
// the section-listener mutex are taken alone. Sections are deleted only after the list lock and the hash
// mutex are released.
class Ground
{
public:
    static constexpr int32_t kCurrentVersion = 14;
    static constexpr float kIdleUnloadSeconds = 60.0f;

    explicit Ground(GroundHost& host);
    virtual ~Ground();
    Ground(const Ground&) = delete;
    Ground& operator=(const Ground&) = delete;

    // One empty classic section at cell (0, 0); always true.
    bool InitEmpty();
    void Clear();

    // A new section at a free cell; null when the cell is taken or the kind
    // is not one this ground builds.
    GSECTION* AddSection(uint32_t cell, uint32_t typeTag);
    GSECTION* EnsureSectionType(uint32_t cell, uint32_t typeTag);
    // Removes the section from the list, tells the section listeners, then
    // deletes it; nothing for none or one not listed.
    void DeleteSection(GSECTION* section);
    // What holds on to a section of the world (its objects list, whose
    // objects of the section's cell go with it) is told of every section
    // DeleteSection removes: after it has left the list, before it is
    // deleted, on the thread that deletes it (the world's, once a world's
    // part listens). One listener per owner; a new one replaces the owner's.
    // A listener may remove itself while it is told.
    using SectionListener = std::function<void(GSECTION& section)>;
    void AddSectionListener(const void* owner, SectionListener listener);
    void RemoveSectionListener(const void* owner);
    GSECTION* GetSectionByIndex(uint32_t index);
    int32_t CountSections();
    void MarkHashDirty();
    uint64_t Generation() const { return m_generation.load(); }
    uint32_t HashBucketCount();

    // The kept-open ground file. Acquire takes the file lock and answers the
    // stream; with no stream it releases the lock at once and answers null.
    CXStream* AcquireFileStream();
    void ReleaseFileStream(CXStream* stream);
    // Swaps the kept-open stream under the file lock.
    void SetFileStream(std::unique_ptr<CXStream> stream);
    bool HasFileStream();
    int32_t FileVersion() const { return m_fileVersion.load(); }
    void SetFileVersion(int32_t version) { m_fileVersion.store(version); }

    void NoteSectionLoaded(GSECTION* section);
    void NoteSectionUnloaded(GSECTION* section);
    uint32_t LoadedSectionCount() const { return m_loadedCount.load(); }
    size_t LoadedSetSize();
    // Whether every section under a 20 m grid rectangle is loaded; requests
    // the first unloaded one. Rectangles over 9 cells are refused.
    bool IsLoaded(const GridRect& rect);
    // Once a frame on the world thread: advances the frame clock, updates
    // loaded sections and queues the unload of at most one long-idle one.
    void UpdateLoadedSections(float elapsedSeconds);
    // The ground's frame clock: seconds of the steps its world has run. The
    // areas keep and age their levels by it, so a world that runs slower
    // than the wall clock (a loaded machine) never loses a level it shows.
    double FrameSeconds() const { return m_frameSeconds.load(); }
    // World thread: every loaded section unloads, to load from the file again on demand.
    void UnloadAllSections();

    // Queries (any thread).
    GSECTION* FindSection(WorldCoordinate position, bool includeUnloaded, GroundSectionHint* hint = nullptr);
    float GetHeightAt(WorldCoordinate position, GroundSectionHint* hint = nullptr);
    // The height as if the holes of one owner were not there: an object
    // that digs a hole stands on the ground it dug, not on its own hole.
    float GetHeightBeside(WorldCoordinate position, const void* holeOwner, GroundSectionHint* hint = nullptr);
    float GetHeightAtZ(WorldCoordinate position, float defaultHeight, GroundSectionHint* hint = nullptr);
    bool GetWaterHeightAt(WorldCoordinate position, float& height, GroundSectionHint* hint = nullptr);
    float GetWaterOrGroundHeight(WorldCoordinate position);
    bool GetWaterSurfaceHeight(WorldCoordinate position, float& height);
    float GetMaximumHeightInBox(const WorldBox& box, float defaultHeight);
    bool GetBounds(WorldBox& box);
    GSECTION* FindNearestSection(WorldCoordinate position, bool includeUnloaded);
    GSECTION* FindNearestVertexSection(WorldCoordinate position, bool includeUnloaded,
                                       GroundSectionHint* hint = nullptr);
    GroundVertexAccessorRef GetVertexAccessorAt(WorldCoordinate position);
    bool FindGridVertexAt(WorldCoordinate position, GroundGridVertex& out);
    void CollectVertexCoordinatesInBox(const WorldBox& box, WorldCoordinateSet& set);
    static WorldCoordinate SnapDown10(WorldCoordinate position);
    // On the world's command thread: samples heights and normals on a grid of
    // 2 to 128 points a side over the box and hands the patch to the callback.
    void ThreadCommandQueryTerrainData(const WorldBox& box,
                                       const std::function<void(CollisionVolumeTerrainRef)>& callback);

    bool IncompleteData() const { return m_incompleteData.load(); }
    void ClearIncompleteData() { m_incompleteData.store(false); }
    float WaterLevelOffset() const { return m_waterLevelOffset; }

    // The ground file "mapfile.gnd". Load keeps the stream for lazy section
    // loads; SaveToFile writes a ".tmp" beside the file and renames it over
    // the file in one step, and OpenForLoad falls back to a ".tmp" that an
    // unfinished save left without the file.
    GroundLoadStatus OpenForLoad(HolvarAssetAccessor& accessor, const CXString& name);
    GroundLoadStatus Load(std::unique_ptr<CXStream> stream, bool loadAll);
    bool Save(CXStream& stream);
    bool SaveToFile(HolvarAssetAccessor& accessor, const CXString& name);
    bool IsRejected() const { return m_rejected.load(); }
    // Around a move of the route asset: the file lock stays held by the
    // suspending thread (whose own loads then find no file) until Resume.
    bool SuspendGroundFile();
    void ResumeGroundFile(HolvarAssetAccessor* accessor);
    CXAutoReference<HolvarAssetAccessor> GetAssetAccessor();

    // Camera bookmarks of the route editor, kept in "<base>.bmk" beside the
    // ground file; written after every successful save while an editor
    // camera is set.
    static constexpr int kBookmarkCount = 10;
    void SetBookmarkFile(HolvarAssetAccessor& accessor, const CXString& baseName);
    void ClearBookmarks();
    GroundBookmark GetBookmark(int index);
    void SetBookmark(int index, const GroundBookmark& bookmark);
    bool SaveBookmarks(GroundEditorCamera* editor);
    bool LoadBookmarks(GroundEditorCamera* editor);
    void SetEditorCamera(GroundEditorCamera* editor) { m_editorCamera.store(editor); }
    // From the session's own bookmark file ("bookmarks/<kuid>.bmk" of the
    // user data), else the route's, else the middle of the ground.
    void LoadStartPosition(HolvarAssetAccessor& route, const CXString& groundName, HolvarAssetAccessor* userData,
                           const KUID& session);
    WorldCoordinate StartPosition();
    static bool ReadStartBookmark(HolvarAssetAccessor& accessor, const CXString& name, GroundBookmark& out);

    // Water: the asset in use (the file's, else the session's, else the
    // default <kuid:-1:6342>), its colour, and cell edits by world position.
    static const KUID kDefaultWater;
    void SelectWater();
    void SetWaterAsset(const KUID& kuid);
    KUID ActiveWaterKUID() const;
    void SetWaterColour(const float colour[4]);
    // Marks the sections under a box (all of them for an empty box) for a new water mesh.
    void RefreshWaterInBox(const WorldBox& box, bool loadedOnly);
    GWATER* SetWaterHeightAt(WorldCoordinate position, float height);
    bool ClearWaterAt(WorldCoordinate position);

    // The material of the water in use (null until an installed water is selected).
    std::shared_ptr<GroundWaterMaterial> WaterMaterial() const;

    // The water surfaces of the sections' water meshes: positions in the
    // section's frame and turned normals, from vertices of 48 bytes (position
    // at 0, normal at 16). A section's entry goes with its mesh or itself.
    struct WaterSurfacePoint
    {
        float x, y, z;
        float nx, ny, nz;
    };
    static constexpr size_t kWaterMeshVertexBytes = 48;
    static constexpr size_t kMaxWaterSurfacePoints = size_t(1) << 20;
    void SetSectionWaterSurface(const GSECTION* section, const void* vertices, size_t count);
    void ForgetSectionWaterSurface(const GSECTION* section);
    size_t WaterSurfacePointCount();
    // The plane (normal x, y, z, distance: N . X = distance, relative to the
    // render origin) of the water ahead of the focus, weighted by nearness to
    // the camera; (0, 0, -1, 0) without water. Without a view, the host's.
    std::array<float, 4> EstimateWaterPlane();
    std::array<float, 4> EstimateWaterPlane(const GroundViewState& view);

    static const float kDefaultWaterColour[4];
    void GetWaterColour(float out[4]) const;
    KUID StoredWaterKUID() const;
    void SetWater(const KUID& kuid, const float colour[4]);
    // The slot of a texture in the legacy table; 255 when there is none.
    uint8_t AddLegacyGTexture(KUID& kuid, uint8_t hint);

    // The legacy texture table of files before version 13 (250 entries).
    void SetLegacyTextures(std::vector<KUID> kuids);
    uint8_t TranslateLegacySlot(GSECTION& section, uint8_t legacySlot);

    // [scale 0..15][rotation 0..15] texture-coordinate transforms, row-major 4 x 4.
    const float* TextureTransform(uint8_t placement) const
    {
        return m_textureTransforms[placement >> 4][placement & 15];
    }

    // Editing tools (world thread). Heights made by edits stay within
    // -3000..3000 m. Positions of a box come once each: a border vertex that
    // two sections list is edited once.
    static constexpr float kMaxEditHeight = 3000.0f;
    static float ClampHeight(float height);
    void CollectEditPositions(const WorldBox& box, std::vector<WorldCoordinate>& out);
    // The height under a position, loading its section; false when no loaded section answers.
    bool TrySampleHeight(WorldCoordinate position, float& height);
    // Orientation 0/16, 4, 8 or 12 picks how the image lies on the box;
    // grey 128 is height 0 before scale and offset.
    void ApplyHeightBitmap(const GroundHeightBitmap* bitmap, int32_t orientation, float scale, WorldBox box,
                           bool snapTo10m, bool relative, float offset, GroundUndoHistory* undo);
    // The displacement brush's stamp: the image lies north up over the box
    // (column 0 at its minimum x, row 0 at its maximum y; the nearest pixel
    // answers) and each vertex's weight is the pixel's grey / 255, or with
    // aboutMidGrey (grey - 128) / 127, so darker than mid grey pulls the
    // other way. Modes: kDisplaceRaise adds weight x strength metres,
    // kDisplaceLower takes it away, kDisplaceLevel moves the height towards
    // height by the fraction weight x strength (at most all the way; a
    // negative weight leaves it). snapTo10m first snaps the box to the 10 m
    // grid. Heights stay within the edit limits; each changed vertex is
    // recorded first, in the open step or in one opened here (left open for
    // the tool that closes its stroke). An empty or malformed image, an empty
    // box or another mode changes nothing.
    enum DisplacementMode : int32_t
    {
        kDisplaceRaise = 0,
        kDisplaceLower = 1,
        kDisplaceLevel = 2,
    };
    // The vertices changed.
    int32_t ApplyDisplacement(const GroundHeightBitmap* image, int32_t mode, float strength, WorldBox box,
                              bool snapTo10m, bool aboutMidGrey, float height, GroundUndoHistory* undo);
    // A 256 x 256 grey image of the box, its minimum x at column 255.
    void ExportHeightBitmap(GroundHeightBitmap& bitmap, WorldBox box);
    // Every vertex of the ground takes the texture as its only layer, full
    // weight, no rotation or scale: a new route's or a preview's plain ground.
    // No undo step (nothing came before it); a null texture paints nothing.
    void PaintAllWithTexture(const KUID& texture);
    // A 2 m texture brush on every vertex of the box; repeated strokes blend.
    void PaintTexture(const WorldBox& box, const KUID& kuid, int32_t a, int32_t b, GroundUndoHistory* undo);
    // The first layer of the vertex at a position: its texture, rotation
    // index (0..15) and scale index (0..15); false without a layer.
    bool PickTexture(WorldCoordinate position, KUID& outTexture, int32_t& outRotation, int32_t& outScale);

    // Texture operations over every section (or those meeting the box); a
    // section loaded for one and left unchanged is unloaded again.
    // keepPlacement non-zero also sets the rotation index and scale index.
    void ReplaceTextures(const KUIDSet& kuids, const KUID& newKuid, const WorldBox* box, GroundUndoHistory* undo,
                         uint8_t keepPlacement, int32_t rotation, int32_t scale);
    void ReplaceTexture(const KUID& kuid, const KUID& newKuid, const WorldBox* box, GroundUndoHistory* undo,
                        uint8_t keepPlacement, int32_t rotation, int32_t scale);
    void RefreshAllTextureSlots();
    // The textures of every section (loading them) and the environment's asset.
    void CollectDependencies(KUIDSet& set);

    // Copy buffers: the terrain of a box (each vertex's height, water and
    // layers), then the host's track and objects blocks. A paste reads and
    // checks the whole terrain part first: a damaged buffer is refused with
    // its log line and changes nothing. Sections under the target box are
    // loaded as the paste reaches them.
    static constexpr uint32_t kPasteHeights = 1;  // heights and water
    static constexpr uint32_t kPasteRelative = 2; // heights on top of the target's (with kPasteHeights)
    static constexpr uint32_t kPasteTextures = 4;
    static constexpr uint32_t kPasteObjects = 8;
    static constexpr uint32_t kPasteTrack = 16;
    void CopyRegion(const WorldBox& box, CXStream& stream, uint8_t option);
    // The box a paste at the target would cover: the copy's size (turned by
    // the rotation) centred on the target, snapped down to the 10 m grid.
    bool GetPasteBox(WorldCoordinate target, CXStream& stream, int32_t rotation, WorldBox& out);
    // Rotation in quarter turns 0..3. changedBox is the target box when
    // anything was recorded (or, without undo, changed), empty otherwise.
    bool PasteRegion(WorldBox& changedBox, WorldCoordinate target, CXStream& stream, uint32_t flags, int32_t rotation,
                     uint8_t option, GroundUndoHistory* undo);

    // Holes. Jobs run in order on the world thread, where sections are
    // deleted, so a job never meets a deleted one. Area holes go to every
    // section within 720 m of the hole's box (width x 10 by depth x 10 m
    // round the position), removals to every section; portals at once to the
    // sections within 10 m.
    void QueueJob(std::function<void()> job);
    void RequestAreaHoles(const void* owner, WorldCoordinate position, int kind, int width, int depth, bool force);
    void RequestHoleRemoval(const void* owner, int kind);
    void AddPortalHoles(const void* owner, WorldCoordinate position, const float direction[3], int kind,
                        float heightOffset, float slope);
    // A map object's dig hole: the area hole of that object, digHole[0] by
    // digHole[1] units of 10 m round the placed position, holding the ground
    // at its z; an update moves it. Sizes not above 0 dig nothing, so the
    // object's hole goes.
    void UpdateDigHole(const void* object, WorldCoordinate placed, const int8_t digHole[2]);
    void RemoveDigHole(const void* object);

    // 0 draws the ground with its edge walls; a change invalidates every section.
    void SetAreaDisplayMode(uint8_t mode);
    uint8_t AreaDisplayMode() const { return m_areaDisplayMode.load(); }
    // While set, shown sections draw none of their areas (cleared by InitEmpty).
    void SetAreasFrozen(bool frozen) { m_areasFrozen.store(frozen); }
    bool AreasFrozen() const { return m_areasFrozen.load(); }
    // The "scenery_detail" setting the areas' level tables follow; a change
    // makes every section's areas rebuild.
    void ApplySceneryDetail(int detail);
    int SceneryDetail() const { return m_sceneryDetail.load(); }

    // Sections build at most one minimap a frame between them: true for the
    // first ask of a command frame, which takes the frame's build.
    bool TakeMinimapBuild(uint32_t frame);

    GroundHost& Host() { return m_host; }
    // The ground's renderer: its texture materials, season checks and mesh builders.
    GroundRenderClassic& Render() { return *m_render; }
    std::shared_mutex& VertexRingLock() { return m_ringLock; }
    // The section of a cell; the caller holds the section-list lock shared.
    GSECTION* FindByCellListLocked(uint32_t cell);
    std::shared_mutex& SectionListLock() { return m_listLock; }

private:
    // Stops a section's background work, then deletes it.
    static void DestroySection(GSECTION* section);
    std::unique_ptr<GSECTION> MakeSection(uint32_t cell, uint32_t typeTag);
    std::vector<GSECTION*> ListedSections();
    void RebuildHashIfDirtyLocked();
    GSECTION* FindLoadedOrAny(uint32_t cell, bool includeUnloaded);
    void CopySectionContent(GSECTION& target, GSECTION& source);
    GroundLoadStatus Refuse(GroundLoadStatus status);
    using TransformTable = float[16][16][16];
    static const TransformTable& SharedTextureTransforms();
    GSECTION* WaterSectionAt(WorldCoordinate& position, int& ix, int& iy);
    void ResetToOneSection(const char* warningKey);

    GroundHost& m_host;
    std::unique_ptr<GroundRenderClassic> m_render;
    float m_waterLevelOffset = 0.0f;
    const TransformTable& m_textureTransforms;

    std::shared_mutex m_listLock;
    std::vector<GSECTION*> m_sections; // list ids are indices; null = free slot
    std::mutex m_hashLock;
    std::mutex m_listenerLock; // alone
    std::map<const void*, std::shared_ptr<const SectionListener>> m_sectionListeners;
    bool m_hashDirty = true;
    GVector2Hash m_hash;
    std::atomic<uint64_t> m_generation{1};

    std::shared_mutex m_ringLock;

    std::mutex m_fileLock;
    std::unique_ptr<CXStream> m_stream;
    std::atomic<int32_t> m_fileVersion{kCurrentVersion};
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    std::string m_fileName;
    std::atomic<std::thread::id> m_suspendedBy{};
    std::atomic<bool> m_rejected{false};

    std::mutex m_bookmarkLock;
    GroundBookmark m_bookmarks[kBookmarkCount];
    CXAutoReference<HolvarAssetAccessor> m_bookmarkAccessor;
    std::string m_bookmarkName;
    WorldCoordinate m_startPosition;
    std::atomic<GroundEditorCamera*> m_editorCamera{nullptr};

    mutable std::mutex m_waterLock;
    float m_waterColour[4] = {0.2f, 0.45f, 0.45f, 0.8f};
    KUID m_storedWater;
    KUID m_activeWater;
    std::shared_ptr<GroundWaterMaterial> m_waterMaterial;

    std::mutex m_waterSurfaceLock; // a leaf
    std::map<const GSECTION*, std::vector<WaterSurfacePoint>> m_waterSurface;

    std::mutex m_loadedLock;
    std::set<GSECTION*> m_loaded;
    std::atomic<uint32_t> m_loadedCount{0};
    std::atomic<double> m_frameSeconds{0.0};

    std::mutex m_legacyLock;
    std::vector<KUID> m_legacy;

    std::atomic<bool> m_incompleteData{false};
    std::atomic<uint8_t> m_areaDisplayMode{0};
    std::atomic<bool> m_areasFrozen{false};
    std::atomic<int64_t> m_minimapFrame{-1};
    std::atomic<int> m_sceneryDetail{1};
};
