#pragma once

#include "coordinates/WorldCoordinate.h"
#include "sections/GSECTION.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The level tables of ground areas, chosen by the "scenery_detail" setting:
// steps (grid cells between mesh vertices, level 0 always 1), distances
// (distances[k] parts level k from level k + 1) and texture layers drawn.
struct GroundLevelTable
{
    int count = 0;
    int32_t steps[6] = {};
    float distances[6] = {};
    int32_t layers[6] = {};
};
const GroundLevelTable& GroundLevelTables(bool quad, int sceneryDetail);

// One 240 m area of a section (index j * 3 + i): its rectangle on the world's
// 20 m grid, the dirty flags its meshes must follow (1 heights, 2 normals,
// 4 textures or holes; 7 at first) and the choice of its level of detail
// from the focus, which follows the focus to finer levels at once and to
// coarser ones only after three seconds.
class GroundArea
{
public:
    static constexpr uint32_t kDirtyHeights = 1;
    static constexpr uint32_t kDirtyNormals = 2;
    static constexpr uint32_t kDirtyLevels = 4;

    void Init(int16_t cellX, int16_t cellY, int i, int j);

    // Recomputes the rectangle first when heights changed since.
    GridRect GetGridRect();
    void OrDirty(uint32_t flags);
    uint32_t DirtyFlags() const { return m_dirty.load(); }
    void ClearDirty(uint32_t flags) { m_dirty.fetch_and(~flags); }

    // The level wanted with the focus there at nowMillis (kernel clock); an
    // area a hole touches always wants level 0.
    int ChooseLevel(const WorldCoordinate& focus, const GroundLevelTable& table, int shownLevel, bool hasHoles,
                    uint32_t nowMillis);
    // The horizontal distance from the focus to the rectangle's nearest grid corner (50 when 0).
    float FocusDistance(const WorldCoordinate& focus);

private:
    struct HistoryEntry
    {
        int32_t level = 0;
        uint32_t time = 0;
    };

    std::mutex m_lock; // a leaf: the rectangle and the history
    int16_t m_cellX = 0;
    int16_t m_cellY = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
    GridRect m_rect;
    bool m_boundsDirty = true;
    std::atomic<uint32_t> m_dirty{7};
    HistoryEntry m_history[8];
    uint32_t m_count = 8;
};
