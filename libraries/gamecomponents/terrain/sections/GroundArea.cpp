/*
 * Turns the distance between the focus and a ground area into a level of detail, using one of six
 * fixed tables and a short history that delays coarser levels. Init places the area in its cell,
 * and the rectangle is worked out on first use, then kept until changed heights mark it stale. One
 * mutex guards the rectangle and the history, while the dirty flags are atomic.
 */
#include "sections/GroundArea.h"

#include <cmath>

namespace {

// Since count comes from steps alone, the three lists must have equal length, at most the six
// entries the arrays hold.
GroundLevelTable Table(std::initializer_list<int32_t> steps, std::initializer_list<float> distances,
                       std::initializer_list<int32_t> layers)
{
    GroundLevelTable t;
    t.count = int(steps.size());
    int i = 0;
    for (int32_t s : steps)
        t.steps[i++] = s;
    i = 0;
    for (float d : distances)
        t.distances[i++] = d;
    i = 0;
    for (int32_t l : layers)
        t.layers[i++] = l;
    return t;
}

const GroundLevelTable kClassic[3] = {
    Table({1, 6, 12, 24}, {500, 750, 1500, 2000}, {3, 2, 1, 0}),
    Table({1, 2, 6, 12, 24}, {500, 1000, 2000, 3000, 4000}, {3, 2, 2, 1, 0}),
    Table({1, 2, 6, 12}, {1000, 2000, 3000, 4000}, {3, 3, 2, 0}),
};
const GroundLevelTable kQuad[3] = {
    Table({1, 6, 12, 24, 48}, {400, 800, 1000, 1500, 2000}, {3, 2, 2, 1, 0}),
    Table({1, 2, 6, 12, 24, 48}, {400, 800, 1000, 2000, 3000, 4000}, {3, 3, 2, 2, 1, 0}),
    Table({1, 2, 6, 12, 24}, {750, 1500, 2000, 3000, 4000}, {3, 3, 2, 2, 1}),
};

// A cell is 36 grid lines of 20 m, so cell 2 with offset 250 gives 72 + 12 = 84.
int32_t GridOf(int16_t cell, float offset)
{
    return int32_t(cell) * 36 + int32_t(std::trunc(offset / 20.0f));
}

} // namespace

const GroundLevelTable& GroundLevelTables(bool quad, int sceneryDetail)
{
    const int row = sceneryDetail <= 0 ? 0 : (sceneryDetail == 1 ? 1 : 2);
    return quad ? kQuad[row] : kClassic[row];
}

void GroundArea::Init(int16_t cellX, int16_t cellY, int i, int j)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_cellX = cellX;
    m_cellY = cellY;
    m_x = 240.0f * float(i);
    m_y = 240.0f * float(j);
    m_boundsDirty = true;
}

GridRect GroundArea::GetGridRect()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_boundsDirty) {
        m_boundsDirty = false;
        m_rect.empty = false;
        m_rect.minX = GridOf(m_cellX, m_x);
        m_rect.maxX = GridOf(m_cellX, m_x + 240.0f);
        m_rect.minY = GridOf(m_cellY, m_y);
        m_rect.maxY = GridOf(m_cellY, m_y + 240.0f);
    }
    return m_rect;
}

void GroundArea::OrDirty(uint32_t flags)
{
    m_dirty.fetch_or(flags);
    if (flags & kDirtyHeights) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_boundsDirty = true;
    }
}

float GroundArea::FocusDistance(const WorldCoordinate& focus)
{
    const GridRect r = GetGridRect();
    // The negated test also catches NaN and keeps GridOf's conversion to int in range; the huge
    // result selects the coarsest level.
    if (!(std::fabs(focus.x) < 1.0e7f && std::fabs(focus.y) < 1.0e7f))
        return 1.0e9f;
    auto nearest = [](int32_t g, int32_t lo, int32_t hi) { return g <= lo ? lo : (g >= hi ? hi + 1 : g); };
    const int32_t px = nearest(GridOf(focus.cellX, focus.x), r.minX, r.maxX);
    const int32_t py = nearest(GridOf(focus.cellY, focus.y), r.minY, r.maxY);
    // Floor keeps lines below zero in the right cell: line -1 belongs to cell -1 with remainder
    // 35, where integer division would give cell 0.
    auto cellOf = [](int32_t p) { return int32_t(std::floor(double(p) / 36.0)); };
    const int32_t cx = cellOf(px);
    const int32_t cy = cellOf(py);
    // Metres from the focus to the point (cell differences at full width).
    const double dx = double(cx - focus.cellX) * 720.0 + double(px - 36 * cx) * 20.0 - double(focus.x);
    const double dy = double(cy - focus.cellY) * 720.0 + double(py - 36 * cy) * 20.0 - double(focus.y);
    const float d = float(std::sqrt(dx * dx + dy * dy));
    return d < 0.001f ? 50.0f : d;
}

int GroundArea::ChooseLevel(const WorldCoordinate& focus, const GroundLevelTable& table, int shownLevel,
                            bool hasHoles, uint32_t nowMillis)
{
    if (hasHoles)
        return 0;
    // Must come before the lock below, because GetGridRect takes the same non-recursive mutex.
    const float d = FocusDistance(focus);
    int g = 0;
    // With distances 500, 750, 1500, 2000, a d of 800 passes 750 but not 1500 and gives level 2;
    // beyond them all it is count - 1.
    if (d > table.distances[0]) {
        for (int k = 0;; ++k) {
            if (k + 1 >= table.count) {
                g = k;
                break;
            }
            if (d > table.distances[k + 1])
                continue;
            g = k + 1;
            break;
        }
    }
    // Holds the shown level 50 m past its limit to stop flicker: level 1 ending at 750 stays until
    // 800. A jump of two levels is not held.
    if (shownLevel >= 1 && shownLevel < table.count && g == shownLevel + 1 && d < table.distances[shownLevel] + 50.0f)
        g = shownLevel;
    std::lock_guard<std::mutex> hold(m_lock);
    // m_count starts at 8, so this index is valid before the first entry is written.
    const HistoryEntry& last = m_history[(m_count - 1) % 8];
    if (g != last.level || nowMillis - last.time >= 333u) {
        m_history[m_count % 8] = {g, nowMillis};
        ++m_count;
    }
    int result = g;
    bool visited = false;
    for (uint32_t step = 0; step < 9 && step < m_count; ++step) {
        const HistoryEntry& e = m_history[(m_count - 1 - step) % 8];
        if (e.time < nowMillis - 3000u)
            break;
        // Keeps the finest level among recent entries, so a finer g wins at once and a coarser one
        // waits until finer entries age out or are overwritten.
        result = visited ? (e.level < result ? e.level : result) : e.level;
        visited = true;
    }
    return visited ? result : g;
}
