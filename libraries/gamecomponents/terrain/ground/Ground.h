#pragma once

#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "ground/GroundHost.h"
#include "hash/GVector2Hash.h"
#include "kuid/KUID.h"
#include "sections/GSECTION.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

class CXStream;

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
// then the hash mutex, then the vertex-ring lock. The loaded-section mutex is
// taken alone. Sections are deleted only after the list lock and the hash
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
    void DeleteSection(GSECTION* section);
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
    // Once a frame on the world thread: updates loaded sections and queues
    // the unload of at most one long-idle one.
    void UpdateLoadedSections(float elapsedSeconds);

    // Queries (any thread).
    GSECTION* FindSection(WorldCoordinate position, bool includeUnloaded, GroundSectionHint* hint = nullptr);
    float GetHeightAt(WorldCoordinate position, GroundSectionHint* hint = nullptr);
    float GetHeightAtZ(WorldCoordinate position, float defaultHeight, GroundSectionHint* hint = nullptr);
    bool GetWaterHeightAt(WorldCoordinate position, float& height, GroundSectionHint* hint = nullptr);
    float GetWaterOrGroundHeight(WorldCoordinate position);
    bool GetWaterSurfaceHeight(WorldCoordinate position, float& height);
    float GetMaximumHeightInBox(const WorldBox& box, float defaultHeight);
    bool GetBounds(WorldBox& box);
    GSECTION* FindNearestSection(WorldCoordinate position, bool includeUnloaded);
    GSECTION* FindNearestVertexSection(WorldCoordinate position, bool includeUnloaded, GroundSectionHint* hint = nullptr);
    GroundVertexAccessorRef GetVertexAccessorAt(WorldCoordinate position);
    bool FindGridVertexAt(WorldCoordinate position, GroundGridVertex& out);
    void CollectVertexCoordinatesInBox(const WorldBox& box, WorldCoordinateSet& set);
    static WorldCoordinate SnapDown10(WorldCoordinate position);

    bool IncompleteData() const { return m_incompleteData.load(); }
    void ClearIncompleteData() { m_incompleteData.store(false); }
    float WaterLevelOffset() const { return m_waterLevelOffset; }

    // The legacy texture table of files before version 13 (250 entries).
    void SetLegacyTextures(std::vector<KUID> kuids);
    uint8_t TranslateLegacySlot(GSECTION& section, uint8_t legacySlot);

    // [scale 0..15][rotation 0..15] texture-coordinate transforms, row-major 4 x 4.
    const float* TextureTransform(uint8_t placement) const { return m_textureTransforms[placement >> 4][placement & 15]; }

    GroundHost& Host() { return m_host; }
    std::shared_mutex& VertexRingLock() { return m_ringLock; }
    // The section of a cell; the caller holds the section-list lock shared.
    GSECTION* FindByCellListLocked(uint32_t cell);
    std::shared_mutex& SectionListLock() { return m_listLock; }

private:
    std::unique_ptr<GSECTION> MakeSection(uint32_t cell, uint32_t typeTag);
    void RebuildHashIfDirtyLocked();
    GSECTION* FindLoadedOrAny(uint32_t cell, bool includeUnloaded);
    void CopySectionContent(GSECTION& target, GSECTION& source);
    void BuildTextureTransforms();

    GroundHost& m_host;
    float m_waterLevelOffset = 0.0f;
    float m_textureTransforms[16][16][16];

    std::shared_mutex m_listLock;
    std::vector<GSECTION*> m_sections; // list ids are indices; null = free slot
    std::mutex m_hashLock;
    bool m_hashDirty = true;
    GVector2Hash m_hash;
    std::atomic<uint64_t> m_generation{1};

    std::shared_mutex m_ringLock;

    std::mutex m_fileLock;
    std::unique_ptr<CXStream> m_stream;
    std::atomic<int32_t> m_fileVersion{kCurrentVersion};

    std::mutex m_loadedLock;
    std::set<GSECTION*> m_loaded;
    std::atomic<uint32_t> m_loadedCount{0};

    std::mutex m_legacyLock;
    std::vector<KUID> m_legacy;

    std::atomic<bool> m_incompleteData{false};
};
